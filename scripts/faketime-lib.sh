#!/bin/sh
# Prints this machine's libfaketime as the build in BUILD found it (KLUNE_FAKETIME_LIB in its
# CMake cache), for the scripts that run the programs at a chosen date; FAKETIME_LIB, when set,
# is printed instead. Fails, saying why, when there is none.
#   scripts/faketime-lib.sh BUILD
set -eu
build="${1:?usage: faketime-lib.sh BUILD}"
lib="${FAKETIME_LIB:-}"
if [ -z "$lib" ] && [ -f "$build/CMakeCache.txt" ]; then
  lib=$(sed -n 's/^KLUNE_FAKETIME_LIB:[A-Z]*=//p' "$build/CMakeCache.txt")
fi
case "$lib" in
  "" | *-NOTFOUND)
    echo "no libfaketime found by the build in $build (package libfaketime, scripts/setup.sh; then run cmake again)" >&2
    exit 1 ;;
esac
[ -e "$lib" ] || { echo "$lib is missing (package libfaketime)" >&2; exit 1; }
printf '%s\n' "$lib"
