#!/usr/bin/env bash
# Builds the Debian package of the programs, the sample files, the manual pages and the
# manual: a release build without the tests in build-release/, stripped, then CPack.
#   bash scripts/package.sh           the package: build-release/klune_<version>_<arch>.deb
#   bash scripts/package.sh --check   also installs it with dpkg, runs it and removes it
#                                     (needs root; changes this machine's package list)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh package
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKLUNE_TESTS=OFF >/dev/null
cmake --build build-release -j "$(nproc 2>/dev/null || echo 2)"
(cd build-release && cpack -G DEB >/dev/null)
deb="$(ls -t build-release/klune_*.deb | head -1)"
echo "$deb: $(stat -c %s "$deb") bytes"
dpkg-deb -I "$deb" | sed -n 's/^ \(Depends\|Installed-Size\):/\1:/p'
# Debian's package checker, where it is installed: it should print nothing.
if command -v lintian >/dev/null; then
  report="$(lintian "$deb" 2>&1 | grep -v 'root privileges' || true)"
  if [ -n "$report" ]; then printf '%s\n' "$report"; else echo "lintian: nothing to report"; fi
fi

if [ "${1:-}" = "--check" ]; then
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
