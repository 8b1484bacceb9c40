#!/usr/bin/env bash
# Builds the programs (klune, klune-console, klune-sysop, scorlink) without the tests and
# starts a local game on this terminal, in a demo directory (demo/) with the sample
# configuration and instructions. The sysop plays as the caller; Q quits.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh play
cmake -S . -B build-play -G Ninja -DCMAKE_BUILD_TYPE=Release -DKLUNE_TESTS=OFF >/dev/null
cmake --build build-play -j "$(nproc 2>/dev/null || echo 2)"
mkdir -p demo
cp -n samples/KLUNE.CFG samples/KLUNE.INS demo/ 2>/dev/null || true
cd demo
exec ../build-play/klune KLUNE.CFG LOCAL
