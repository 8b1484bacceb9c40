#!/usr/bin/env bash
# The programs alone, configured as on a machine without the test tools: the tests off, and
# GoogleTest and pkg-config (through which libvterm is found) made unfindable, so any lookup
# of them outside the tests fails the configuration. $1 source, $2 build folder, $3 compiler
# launcher (may be empty).
set -euo pipefail
src="$1" build="$2" launcher="${3:-}"
rm -rf "$build"
args=(-S "$src" -B "$build" -DKLUNE_TESTS=OFF -DCMAKE_BUILD_TYPE=Release
      -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_PkgConfig=ON
      -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON)
command -v ninja >/dev/null && args+=(-G Ninja)
[ -n "$launcher" ] && args+=("-DCMAKE_CXX_COMPILER_LAUNCHER=$launcher")
cmake "${args[@]}" >"$build.log" 2>&1 || { cat "$build.log"; exit 1; }
cmake --build "$build" -j2 >>"$build.log" 2>&1 || { tail -50 "$build.log"; exit 1; }
# league-tool goes with them: the league demonstration runs from such a build.
for program in klune scorlink klune-console klune-sysop scorlink-nightly league-tool; do
  [ -x "$build/$program" ] || { echo "$program was not built" >&2; exit 1; }
done
# Nothing of the tests was made.
if [ -n "$(find "$build" -name '*_test' -type f -print -quit)" ]; then
  echo "test programs were built" >&2
  exit 1
fi
rm -rf "$build" "$build.log"
echo "programs built without the test tools"
