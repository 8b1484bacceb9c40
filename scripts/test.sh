#!/usr/bin/env bash
# Everything from a fresh Debian machine to a full test run: packages, a build with warnings
# as errors and its tests, then the same tests under AddressSanitizer and
# UndefinedBehaviorSanitizer.
#
# Most tests spend their time waiting (on a door's clock, a pipe, a mailer), not computing, so
# ctest runs four of them per processor; tests that cannot share something say so with
# RESOURCE_LOCK. For the same reason the sanitizer build compiles while the plain tests run;
# its output goes to build-asan/build.log and is shown when it fails.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc 2>/dev/null || echo 2)
test_jobs=$((jobs * 4))

cmake -S . -B build -G Ninja -DKLUNE_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"

cmake -S . -B build-asan -G Ninja -DKLUNE_WERROR=ON -DKLUNE_SANITIZE=ON -DKLUNE_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=Debug
echo "The sanitizer build runs beside the tests (build-asan/build.log)."
# In a session of its own, so that the build and its compilers stop together when the script
# ends early (failed tests, an interrupt).
setsid cmake --build build-asan -j "$jobs" >build-asan/build.log 2>&1 &
asan_build=$!
trap 'kill -- -"$asan_build" 2>/dev/null || true' EXIT

tests=0
ctest --test-dir build --output-on-failure -j "$test_jobs" || tests=$?
if [ "$tests" -ne 0 ]; then
  exit "$tests"
fi
asan_built=0
wait "$asan_build" || asan_built=$?
trap - EXIT
if [ "$asan_built" -ne 0 ]; then
  tail -n 200 build-asan/build.log
  echo "The sanitizer build failed (build-asan/build.log)." >&2
  exit "$asan_built"
fi
echo "The sanitizer build is done."

ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$test_jobs"
