#!/bin/sh
# Installs what is missing, builds everything (tests and benchmarks) and runs
# every test; each suite of window tests runs in a virtual X display of its
# own (tests/gui/own_display.sh), so they run in parallel like the others. The
# tests of the devices, gas chromatographs and samplers and those of the work
# shared among threads (the pool, the marking) run once more in a
# ThreadSanitizer build of their own (build/tsan), and the headless and window
# tests once more in an AddressSanitizer and UndefinedBehaviorSanitizer build
# of their own (build/asan, optimised), side by side with the plain run.
# The fuzz targets are built (not run) with clang in build/fuzz, so that
# they keep building (scripts/fuzz.sh runs them).
# TALVERO_TEST_JOBS sets how many tests each run takes at once (default: the
# number of processors).
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build/test Debug
scripts/tsan.sh --build
# Every program of this build stops at the first memory error or undefined
# behaviour (cmake/SanitizerDefaults.c), which fails its test.
scripts/build.sh build/asan Debug -DTALVERO_ASAN=ON -DTALVERO_BENCH=OFF
scripts/fuzz.sh --build
scripts/tsan.sh
jobs=${TALVERO_TEST_JOBS:-$(nproc 2>/dev/null || echo 2)}
(cd build/asan && exec ctest --output-on-failure -j "$jobs" --timeout 900 >ctest.log 2>&1) &
sanitized=$!
plain=0
(cd build/test && exec ctest --output-on-failure -j "$jobs" --timeout 600) || plain=$?
asan=0
wait "$sanitized" || asan=$?
echo "== The run under AddressSanitizer and UndefinedBehaviorSanitizer (build/asan/ctest.log):"
if [ "$asan" -eq 0 ]; then tail -n 8 build/asan/ctest.log; else cat build/asan/ctest.log; fi
# A window test program still running two minutes after its tests writes
# where its threads wait and ends with its tests' verdict (tests/gui/gui_main.cpp).
for log in build/test/Testing/Temporary/LastTest.log build/asan/Testing/Temporary/LastTest.log; do
  if grep -q "TALVERO: the test program did not end" "$log" 2>/dev/null; then
    echo "== A window test program did not end after its tests ($log):"
    grep -A 150 "TALVERO: the test program did not end" "$log" | head -n 400
  fi
done
[ "$plain" -eq 0 ] && [ "$asan" -eq 0 ]
