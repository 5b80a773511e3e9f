#!/bin/sh
# Installs what is missing, builds everything (tests and benchmarks) and runs
# every test; each suite of window tests runs in a virtual X display of its
# own (tests/gui/own_display.sh), so they run in parallel like the others. The
# tests of the devices, gas chromatographs and samplers run once more in a
# ThreadSanitizer build of their own (build/tsan). TALVERO_TEST_JOBS sets how
# many tests run at once (default: the number of processors).
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build/test Debug
TALVERO_BUILD_TARGET=talvero_devices_tests scripts/build.sh build/tsan Debug -DTALVERO_TSAN=ON -DTALVERO_BENCH=OFF
# halt_on_error: the first race report fails the run.
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" setarch "$(uname -m)" -R build/tsan/tests/talvero_devices_tests
jobs=${TALVERO_TEST_JOBS:-$(nproc 2>/dev/null || echo 2)}
cd build/test
exec ctest --output-on-failure -j "$jobs" --timeout 600
