#!/usr/bin/env bash
# Installs the Debian packages a task needs, only those that are missing:
#   bash scripts/setup.sh play      building and playing: a C++ compiler, CMake, Ninja
#   bash scripts/setup.sh package   the same, plus the manual-page tool and dpkg's tools
#   bash scripts/setup.sh [test]    everything, the test tools included (the default)
#   bash scripts/setup.sh cross     building for a Raspberry Pi (arm64, armhf) on this machine:
#                                   Debian's cross compilers and qemu-user to run the results
set -euo pipefail
play=(cmake ninja-build g++ nlohmann-json3-dev)
package=("${play[@]}" scdoc dpkg-dev file)
test=("${package[@]}" pkg-config libgtest-dev libgmock-dev libbenchmark-dev libvterm-dev
      faketime libfaketime ansilove binkd python3 chromium lintian strace systemd)
cross=("${package[@]}" g++-aarch64-linux-gnu g++-arm-linux-gnueabihf qemu-user python3 lintian)
case "${1:-test}" in
  play) packages=("${play[@]}") ;;
  package) packages=("${package[@]}") ;;
  test) packages=("${test[@]}") ;;
  cross) packages=("${cross[@]}") ;;
  *) echo "usage: setup.sh [play|package|test|cross]" >&2; exit 2 ;;
esac
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# binkd: the tests need only the program. Debian's package enables its mailer service and
# starts it with the example configuration, listening on every interface. When this script is
# what installs binkd, the service is kept from starting while apt-get runs (a policy-rc.d that
# refuses binkd alone, put in place only where the machine has none, and removed afterwards),
# then disabled and, if it runs all the same, stopped: systemd's unit, the init script's links
# and the inetd line the package adds. A binkd installed before is left as its sysop set it.
policy="${DPKG_ROOT:-}/usr/sbin/policy-rc.d"   # where dpkg's helpers look for it
installs_binkd=0
for p in "${missing[@]}"; do [ "$p" = binkd ] && installs_binkd=1; done
own_policy=0
remove_own_policy() { [ "$own_policy" = 0 ] || "${sudo_cmd[@]}" rm -f "$policy"; }
binkd_service_off() {
  if command -v systemctl >/dev/null; then
    if [ -d /run/systemd/system ]; then
      "${sudo_cmd[@]}" systemctl disable --now --quiet binkd.service
    else
      "${sudo_cmd[@]}" systemctl disable --quiet binkd.service   # the unit's and the init script's links
    fi
  else
    "${sudo_cmd[@]}" update-rc.d binkd disable >/dev/null
  fi
  if [ ! -d /run/systemd/system ] && [ -x /etc/init.d/binkd ]; then
    "${sudo_cmd[@]}" invoke-rc.d binkd stop >/dev/null 2>&1 || true
  fi
  if command -v update-inetd >/dev/null; then "${sudo_cmd[@]}" update-inetd --disable binkp; fi
  echo "binkd installed with its service disabled and stopped (the tests start binkd themselves)"
}

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  if [ "$installs_binkd" = 1 ] && [ ! -e "$policy" ]; then
    trap remove_own_policy EXIT
    # shellcheck disable=SC2016  # the policy's own $1
    printf '%s\n' '#!/bin/sh' '# Put here by scripts/setup.sh while it installs binkd: binkd is not started.' \
      'case "$1" in binkd|binkd.service) exit 101 ;; esac' 'exit 0' |
      "${sudo_cmd[@]}" install -m 755 /dev/stdin "$policy"
    own_policy=1
  fi
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
  remove_own_policy
  own_policy=0
  [ "$installs_binkd" = 0 ] || binkd_service_off
fi
