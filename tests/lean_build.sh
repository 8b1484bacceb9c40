#!/usr/bin/env bash
# The programs alone, configured as on a machine without the test tools: the tests off, and
# GoogleTest and pkg-config (through which libvterm is found) made unfindable, so any lookup
# of them outside the tests fails the configuration. $1 source, $2 build folder, $3 compiler
# launcher (may be empty).
#
# With Ninja the build graph is checked instead of built a second time: the programs' sources
# are the ones the main build compiles, so what a build without the test tools can get wrong is
# what the graph shows. Every program has its rule; no test program is in the graph; the
# commands that make each program name no test tool (GoogleTest, GoogleMock, libvterm,
# libfaketime, the test support library) and link nothing but the graph's own libraries, so
# the link cannot need anything that only the tests bring. Without Ninja the programs are
# built.
set -euo pipefail
src="$1" build="$2" launcher="${3:-}"
programs=(klune scorlink klune-console klune-sysop scorlink-nightly league-tool)
rm -rf "$build"
args=(-S "$src" -B "$build" -DKLUNE_TESTS=OFF -DCMAKE_BUILD_TYPE=Release
      -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_PkgConfig=ON
      -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON)
ninja=$(command -v ninja || true)
[ -n "$ninja" ] && args+=(-G Ninja)
[ -n "$launcher" ] && args+=("-DCMAKE_CXX_COMPILER_LAUNCHER=$launcher")
cmake "${args[@]}" >"$build.log" 2>&1 || { cat "$build.log"; exit 1; }

if [ -z "$ninja" ]; then
  cmake --build "$build" -j2 >>"$build.log" 2>&1 || { tail -50 "$build.log"; exit 1; }
  # league-tool goes with them: the league demonstration runs from such a build.
  for program in "${programs[@]}"; do
    [ -x "$build/$program" ] || { echo "$program was not built" >&2; exit 1; }
  done
  # Nothing of the tests was made.
  if [ -n "$(find "$build" -name '*_test' -type f -print -quit)" ]; then
    echo "test programs were built" >&2
    exit 1
  fi
else
  "$ninja" -C "$build" -t targets all >"$build/targets.txt"
  # Every output the graph can make, without its rule.
  sed 's/: [^:]*$//' "$build/targets.txt" | sort -u >"$build/outputs.txt"
  # league-tool goes with them: the league demonstration runs from such a build.
  for program in "${programs[@]}"; do
    grep -qx "$program" "$build/outputs.txt" || { echo "$program has no rule" >&2; exit 1; }
    "$ninja" -C "$build" -t commands "$program" >"$build/$program.commands"
    if grep -Eiq 'gtest|gmock|vterm|faketime|src/testing|libtesting' "$build/$program.commands"; then
      echo "$program is made with a test tool:" >&2
      grep -Ei 'gtest|gmock|vterm|faketime|src/testing|libtesting' "$build/$program.commands" >&2
      exit 1
    fi
    # The link: its last command. Only the graph's own archives, no -l library.
    link=$(tail -n 1 "$build/$program.commands")
    for word in $link; do
      case "$word" in
        -l*)
          echo "$program links $word" >&2
          exit 1
          ;;
        *.a | *.so | *.so.*)
          grep -qx "$word" "$build/outputs.txt" || { echo "$program links $word" >&2; exit 1; }
          ;;
      esac
    done
  done
  # Nothing of the tests is in the graph.
  if grep -Eq '(^|/)[^/]*_test$' "$build/outputs.txt"; then
    echo "test programs are in the build:" >&2
    grep -E '(^|/)[^/]*_test$' "$build/outputs.txt" >&2
    exit 1
  fi
fi
rm -rf "$build" "$build.log"
echo "programs configured without the test tools"
