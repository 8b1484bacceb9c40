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
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi
