#!/usr/bin/env bash
# Builds the programs for a Raspberry Pi with Debian's cross compilers and plays a short game
# with each cross-built door under qemu-user:
#   bash scripts/cross-check.sh [arm64] [armhf]      both when none is named
# Each build is the lean one (no tests, no benchmarks), Release, warnings as errors, only the
# five programs, in build-release-<arch>/ (where scripts/package.sh --arch <arch> finds it and
# adds the package). For each: the build and its time, what the programs are (file), the size
# check of off_t, ino_t and time_t, every program's --version and a game (scripts/cross-smoke.py)
# whose KLUNE.USR is read back on this machine, by klune-sysop of KLUNE_HOST_BUILD (default
# build/) when it is built there; the second game goes on from the first one's KLUNE.USR.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh cross
archs=("$@")
[ ${#archs[@]} -gt 0 ] || archs=(arm64 armhf)
programs=(klune klune-console klune-sysop scorlink scorlink-nightly)
jobs=$(nproc 2>/dev/null || echo 2)
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
seconds_since() { echo $(( ($(date +%s%N) - $1 + 500000000) / 1000000000 )); }
host_build="${KLUNE_HOST_BUILD:-build}"
host_args=()
[ -x "$host_build/klune-sysop" ] && host_args=(--host-bin "$host_build")

players="$(mktemp)"
rm -f "$players"
trap 'rm -f "$players"' EXIT
for arch in "${archs[@]}"; do
  case "$arch" in
    arm64) triplet=aarch64-linux-gnu; kind="ELF 64-bit LSB .*, ARM aarch64" ;;
    armhf) triplet=arm-linux-gnueabihf; kind="ELF 32-bit LSB .*, ARM, EABI5" ;;
    *) echo "usage: cross-check.sh [arm64] [armhf]" >&2; exit 2 ;;
  esac
  build="build-release-$arch"
  echo "== $arch ($triplet): build in $build/"
  start=$(date +%s%N)
  cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="cmake/$triplet.toolchain.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DKLUNE_TESTS=OFF -DKLUNE_BENCH=OFF -DKLUNE_WERROR=ON \
    --no-warn-unused-cli "${launcher[@]}" >/dev/null
  if ! cmake --build "$build" -j "$jobs" --target "${programs[@]}" >"$build/cross-build.log" 2>&1; then
    cat "$build/cross-build.log"
    echo "cross-check: the $arch build failed" >&2
    exit 1
  fi
  notes=$(grep -c -E '(warning|note):' "$build/cross-build.log" || true)
  echo "cross-check: $arch build: $(seconds_since "$start") s," \
    "$(grep -c '^\[' "$build/cross-build.log") steps, $notes compiler warnings or notes"
  [ "$notes" -eq 0 ] || { echo "cross-check: the $arch build printed notes" >&2; exit 1; }

  for program in "${programs[@]}"; do
    what=$(file -b "$build/$program")
    echo "cross-check: $program: ${what%%, BuildID*}"
    [[ "$what" =~ $kind ]] || { echo "cross-check: $program is no $arch program" >&2; exit 1; }
  done

  # The size check compiles in every build (src/platform/type_sizes.cc). Compiled again here with
  # the build's own command it passes; without the two settings the build adds for 32-bit
  # targets, the same check stops the compiler on armhf (arm64 is 64-bit either way).
  command=$(python3 -c 'import json, sys
print(next(c["command"] for c in json.load(open(sys.argv[1])) if c["file"].endswith("type_sizes.cc")))' \
    "$build/compile_commands.json")
  command="${command/ -o / -fsyntax-only -o }"
  (cd "$build" && eval "$command") && echo "cross-check: sizes: off_t, ino_t and time_t are 8 bytes with the build's flags"
  narrow="${command//-D_FILE_OFFSET_BITS=64/}"
  narrow="${narrow//-D_TIME_BITS=64/}"
  if [ "$arch" = armhf ]; then
    [[ "$command" == *-D_FILE_OFFSET_BITS=64* && "$command" == *-D_TIME_BITS=64* ]] ||
      { echo "cross-check: the armhf build does not set _FILE_OFFSET_BITS and _TIME_BITS" >&2; exit 1; }
    if (cd "$build" && eval "$narrow") 2>"$build/narrow.log"; then
      echo "cross-check: without _FILE_OFFSET_BITS=64 and _TIME_BITS=64 the size check passed on armhf" >&2
      exit 1
    fi
    echo "cross-check: sizes: without the build's two settings the check stops the compiler:"
    grep -o 'static assertion failed: .*' "$build/narrow.log" | sort -u | sed 's/^/  /'
    # The project's own code calls only the C library's 64-bit entry points for files, folders
    # and times (the 32-bit ones keep their plain names); the C++ runtime is Debian's own.
    undefined=$(find "$build/src" -name '*.o' -exec "$triplet-nm" -u {} + | awk '{print $NF}' | sort -u)
    narrow=$(grep -x -E 'time|localtime|localtime_r|gmtime|gmtime_r|mktime|timegm|difftime|clock_gettime|gettimeofday|nanosleep|utimensat|futimens|stat|fstat|lstat|fstatat|readdir|open|openat|lseek|ftruncate|truncate|pread|pwrite|mkstemp|fopen|fcntl|ioctl|select' <<<"$undefined" || true)
    [ -z "$narrow" ] ||
      { echo "cross-check: 32-bit calls in the armhf objects: $(tr '\n' ' ' <<<"$narrow")" >&2; exit 1; }
    echo "cross-check: sizes: the armhf objects call $(grep -E '64' <<<"$undefined" | tr '\n' ' ')"
  fi

  start=$(date +%s%N)
  # Each game after the first starts from the KLUNE.USR the one before left: a player file
  # written on one architecture is read and extended on the next.
  players_args=(--save-players "$players")
  [ -s "$players" ] && players_args+=(--players "$players")
  python3 scripts/cross-smoke.py --triplet "$triplet" --bin "$build" "${host_args[@]}" \
    "${players_args[@]}"
  echo "cross-check: $arch smoke run: $(seconds_since "$start") s"
done
