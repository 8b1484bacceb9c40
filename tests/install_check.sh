#!/usr/bin/env bash
# `cmake --install` of the build folder $1 (source tree $2) into a scratch DESTDIR, prefix /usr:
# the list of installed files must be exactly the expected one. $3 is 1 when the manual pages
# were built (scdoc present).
set -euo pipefail
build="$1" src="$2" man="$3"
dest="$(mktemp -d)"
trap 'rm -rf "$dest"' EXIT
DESTDIR="$dest" cmake --install "$build" --prefix /usr --strip >/dev/null

expected="$(bash "$(dirname "$0")/installed_files.sh" "$src" "$man")"
diff <(printf '%s\n' "$expected") <(cd "$dest" && find . -type f | sed 's|^\./||' | sort)
programs=(games/klune bin/scorlink bin/klune-console bin/klune-sysop bin/scorlink-nightly)
for program in "${programs[@]}"; do
  [ -x "$dest/usr/$program" ] || { echo "$program is not executable" >&2; exit 1; }
  # --strip leaves no symbol table.
  if nm "$dest/usr/$program" >/dev/null 2>&1 && [ -n "$(nm "$dest/usr/$program" 2>/dev/null)" ]; then
    echo "$program is not stripped" >&2
    exit 1
  fi
done
# The league's systemd units, as an instance for the door folder /bbs/doors/klune, are ones
# systemd reads without a complaint (the programs' folder moved into the scratch root).
units="$dest/usr/lib/systemd/system"
grep -qx 'ExecStart=/usr/bin/scorlink-nightly --door-dir %f $LEAGUE_OPTIONS' "$units/klune-league@.service"
command -v systemd-analyze >/dev/null ||
  { echo "systemd-analyze is not installed (bash scripts/setup.sh installs it)" >&2; exit 1; }
instance="$(systemd-escape --path /bbs/doors/klune)"
mkdir "$dest/units"
sed "s|=/usr/bin/|=$dest/usr/bin/|" "$units/klune-league@.service" >"$dest/units/klune-league@$instance.service"
cp "$units/klune-league@.timer" "$dest/units/klune-league@$instance.timer"
complaints="$(cd "$dest/units" && systemd-analyze verify --man=no ./*.service ./*.timer 2>&1)"
[ -z "$complaints" ] || { echo "systemd: $complaints" >&2; exit 1; }
echo "systemd units verified as klune-league@$instance"
# The sample configuration goes in byte for byte.
cmp "$src/samples/KLUNE.CFG" "$dest/usr/share/klune/KLUNE.CFG"
echo "install layout OK: $(printf '%s\n' "$expected" | wc -l) files"
