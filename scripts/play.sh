#!/usr/bin/env bash
# Builds the door and starts a local game on this terminal, in a demo directory (demo/) with
# the sample configuration and instructions. The sysop plays as the caller; Q quits.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc 2>/dev/null || echo 2)" --target klune
mkdir -p demo
cp -n samples/KLUNE.CFG samples/KLUNE.INS demo/ 2>/dev/null || true
cd demo
exec ../build/klune KLUNE.CFG LOCAL
