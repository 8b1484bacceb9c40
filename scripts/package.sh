#!/usr/bin/env bash
# Builds the Debian package of the programs, the sample files, the manual pages and the
# manual: a release build without the tests in build-release/, stripped, then CPack.
#   bash scripts/package.sh           the package: build-release/klune_<version>_<arch>.deb
#   bash scripts/package.sh --check   also installs it with dpkg, runs it and removes it
#                                     (needs root; changes this machine's package list)
#   bash scripts/package.sh --arch arm64|armhf
#                                     the package for a Raspberry Pi, cross-built with Debian's
#                                     cross compilers in build-release-<arch>/ (the build
#                                     scripts/cross-check.sh tests)
set -euo pipefail
cd "$(dirname "$0")/.."
arch=""
check=""
while [ $# -gt 0 ]; do
  case "$1" in
    --check) check=1 ;;
    --arch) arch="${2:?--arch needs arm64 or armhf}"; shift ;;
    --arch=*) arch="${1#--arch=}" ;;
    *) echo "usage: package.sh [--check] [--arch arm64|armhf]" >&2; exit 2 ;;
  esac
  shift
done
build="build-release"
cross=()
if [ -n "$arch" ] && [ "$arch" != "$(dpkg --print-architecture)" ]; then
  case "$arch" in
    arm64) triplet=aarch64-linux-gnu ;;
    armhf) triplet=arm-linux-gnueabihf ;;
    *) echo "package.sh: no cross build for $arch (arm64 or armhf)" >&2; exit 2 ;;
  esac
  [ -z "$check" ] || { echo "package.sh: --check installs the package here: not for $arch" >&2; exit 2; }
  bash scripts/setup.sh cross
  build=build-release-$arch
  cross=(-DCMAKE_TOOLCHAIN_FILE="cmake/$triplet.toolchain.cmake" -DKLUNE_BENCH=OFF -DKLUNE_WERROR=ON
         --no-warn-unused-cli)
  if command -v ccache >/dev/null; then
    cross+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
else
  bash scripts/setup.sh package
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKLUNE_TESTS=OFF "${cross[@]}" >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)"
(cd "$build" && cpack -G DEB >/dev/null)
deb="$(ls -t "$build"/klune_*.deb | head -1)"
echo "$deb: $(stat -c %s "$deb") bytes"
dpkg-deb -I "$deb" | sed -n 's/^ \(Architecture\|Depends\|Installed-Size\):/\1:/p'
if [ -n "${triplet:-}" ]; then
  # What the programs in the package are, as this machine's file(1) sees them.
  unpacked="$(mktemp -d)"
  dpkg-deb -x "$deb" "$unpacked"
  for program in usr/games/klune usr/bin/klune-console usr/bin/klune-sysop usr/bin/scorlink \
                 usr/bin/scorlink-nightly; do
    echo "/$program: $(file -b "$unpacked/$program" | sed 's/BuildID\[[^]]*\]=[0-9a-f]*, //')"
  done
  rm -rf "$unpacked"
fi
# Debian's package checker, where it is installed: it should print nothing.
if command -v lintian >/dev/null; then
  report="$(lintian "$deb" 2>&1 | grep -v 'root privileges' || true)"
  if [ -n "$report" ]; then printf '%s\n' "$report"; else echo "lintian: nothing to report"; fi
fi

if [ -n "$check" ]; then
  dpkg -i "$deb"
  work="$(mktemp -d)"
  (cd "$work" && /usr/games/klune --version </dev/null) || true
  rm -f "$work/HATCHW.ERR"
  /usr/bin/klune-sysop --help >/dev/null
  man -w 6 klune >/dev/null
  cp /usr/share/klune/KLUNE.CFG /usr/share/klune/KLUNE.INS "$work"
  # A local game on a pseudo-terminal: the title, then Q at the play screen, E at the pauses.
  (cd "$work" && { sleep 3; printf n; sleep 2; printf q; for _ in 1 2 3 4 5 6; do sleep 1; printf E; done; } |
     timeout 30 script -qec "/usr/games/klune KLUNE.CFG LOCAL" /dev/null >"$work/screen.txt" 2>&1) || true
  grep -q "Roll Dice" "$work/screen.txt" && echo "local game: played" || { echo "local game failed" >&2; exit 1; }
  [ -s "$work/KLUNE.USR" ] && echo "local game: KLUNE.USR written"
  rm -rf "$work"
  dpkg -r klune
  if dpkg -L klune >/dev/null 2>&1 || [ -e /usr/games/klune ] || [ -e /usr/share/klune ] || [ -e /usr/share/doc/klune ]; then
    echo "klune is not removed cleanly" >&2
    exit 1
  fi
  echo "installed, ran and removed cleanly"
fi
