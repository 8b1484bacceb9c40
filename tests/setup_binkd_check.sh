#!/usr/bin/env bash
# scripts/setup.sh and binkd's service: when the setup is what installs binkd, no binkd service
# is left enabled or running (Debian's package enables it and starts it with its example
# configuration, listening on every interface); a binkd installed before keeps its service as
# it was; a policy-rc.d of the machine's own is never replaced.
#
# apt-get, dpkg-query, systemctl and the init-script tools are stand-ins on PATH that keep the
# service's state in files: apt-get does what binkd's postinst does (enable the unit, start it
# unless /usr/sbin/policy-rc.d refuses, add an inetd line), so nothing on this machine changes.
# The policy file lives under DPKG_ROOT, where dpkg's helpers look for it. $1 is the source tree.
# shellcheck disable=SC2016  # the stand-ins are scripts of their own: their $ expand when they run
set -euo pipefail
src="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
check() {  # what, then a command that must succeed
  local what=$1
  shift
  if "$@"; then echo "ok   $what"; else echo "FAIL $what"; failures=$((failures + 1)); fi
}

stubs="$work/stubs"
mkdir -p "$stubs"
stub() { printf '#!/usr/bin/env bash\n%s\n' "$2" >"$stubs/$1"; chmod 755 "$stubs/$1"; }
# Every package is installed except those in STUB_MISSING (ALL: none is).
stub dpkg-query '[ "$STUB_MISSING" = ALL ] && exit 1
for p in $STUB_MISSING; do [ "$p" = "${!#}" ] && exit 1; done
printf "install ok installed"'
stub sudo 'exec "$@"'
stub apt-get 'echo "apt-get $*" >>"$STATE/calls"
[ "$1" = install ] || exit 0
for p in "$@"; do
  [ "$p" = binkd ] || continue
  touch "$STATE/enabled"                       # deb-systemd-helper enable binkd.service
  echo binkd >>"$STATE/inetd"                 # update-inetd --add binkp ...
  policy="${DPKG_ROOT:-}/usr/sbin/policy-rc.d"
  rc=0
  if [ -x "$policy" ]; then
    "$policy" binkd.service start || rc=$?
    other=0; "$policy" cron.service start || other=$?
    echo "$other" >"$STATE/policy-for-others"
  fi
  echo "$rc" >"$STATE/policy-for-binkd"
  [ "$rc" = 101 ] || touch "$STATE/active"     # deb-systemd-invoke start binkd.service
done'
stub systemctl 'echo "systemctl $*" >>"$STATE/calls"
unit=""; now=0; verb=""
for a in "$@"; do
  case $a in --now) now=1 ;; --*) ;; *) if [ -z "$verb" ]; then verb=$a; else unit=$a; fi ;; esac
done
[ "$unit" = binkd.service ] || exit 0
case $verb in
  disable) rm -f "$STATE/enabled"; [ "$now" = 0 ] || rm -f "$STATE/active" ;;
  stop) rm -f "$STATE/active" ;;
esac'
stub invoke-rc.d 'echo "invoke-rc.d $*" >>"$STATE/calls"
[ "$1 $2" = "binkd stop" ] && rm -f "$STATE/active"; exit 0'
stub update-rc.d 'echo "update-rc.d $*" >>"$STATE/calls"
[ "$1 $2" = "binkd disable" ] && rm -f "$STATE/enabled"; exit 0'
stub update-inetd 'echo "update-inetd $*" >>"$STATE/calls"
[ "$1 $2" = "--disable binkp" ] && : >"$STATE/inetd"; exit 0'

run_setup() {  # case-name, missing packages: runs the setup in a root of the case's own
  local root="$work/$1"
  mkdir -p "$root/usr/sbin" "$root/state"
  STATE="$root/state" DPKG_ROOT="$root" STUB_MISSING="$2" PATH="$stubs:$PATH" \
    bash "$src/scripts/setup.sh" test >"$root/out" 2>&1 || { cat "$root/out"; return 1; }
}
state() { echo "$work/$1/state"; }
missing_file() { [ ! -e "$1" ]; }
inetd_off() { [ ! -s "$1" ]; }

# 1. binkd missing, no policy-rc.d: never started, disabled afterwards, no policy left behind,
#    and only binkd was held back.
check "fresh: setup runs" run_setup fresh "binkd python3"
s=$(state fresh)
check "fresh: apt-get installed binkd" grep -q '^apt-get install .*binkd' "$s/calls"
check "fresh: binkd's start refused while apt-get ran" grep -qx 101 "$s/policy-for-binkd"
check "fresh: other services' starts not refused" grep -qx 0 "$s/policy-for-others"
check "fresh: no binkd service enabled" missing_file "$s/enabled"
check "fresh: no binkd service running" missing_file "$s/active"
check "fresh: binkd's inetd line disabled" inetd_off "$s/inetd"
check "fresh: the setup's policy-rc.d removed" missing_file "$work/fresh/usr/sbin/policy-rc.d"

# 2. binkd missing, the machine has a policy-rc.d of its own that lets services start: that file
#    stays byte for byte; the service the install started is stopped and disabled.
mkdir -p "$work/ownpolicy/usr/sbin"
printf '#!/bin/sh\nexit 0\n' >"$work/ownpolicy/usr/sbin/policy-rc.d"
chmod 755 "$work/ownpolicy/usr/sbin/policy-rc.d"
cp "$work/ownpolicy/usr/sbin/policy-rc.d" "$work/policy-before"
check "own policy: setup runs" run_setup ownpolicy "binkd"
s=$(state ownpolicy)
check "own policy: the install started binkd" grep -qx 0 "$s/policy-for-binkd"
check "own policy: the machine's policy-rc.d unchanged" cmp -s "$work/policy-before" "$work/ownpolicy/usr/sbin/policy-rc.d"
check "own policy: no binkd service enabled" missing_file "$s/enabled"
check "own policy: no binkd service running" missing_file "$s/active"

# 3. binkd installed before, its service enabled and running: the setup leaves it alone.
mkdir -p "$work/before/state"
touch "$work/before/state/enabled" "$work/before/state/active"
check "binkd before: setup runs" run_setup before "ansilove"
s=$(state before)
check "binkd before: its service still enabled" [ -e "$s/enabled" ]
check "binkd before: its service still running" [ -e "$s/active" ]
check "binkd before: no binkd service touched" bash -c '! grep -E "binkd|systemctl|invoke-rc.d|update-rc.d|update-inetd" "$1"' _ "$s/calls"

# 4. README.md names every package the setup installs (all of them missing).
check "all missing: setup runs" run_setup all ALL
installed=$(sed -n 's/^apt-get install -y -qq //p' "$(state all)/calls")
check "all missing: apt-get got the packages" [ -n "$installed" ]
for p in $installed; do
  check "README.md names $p" grep -q "\`$p\`" "$src/README.md"
done

echo "$failures failure(s)"
[ "$failures" -eq 0 ]
