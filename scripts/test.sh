#!/bin/sh
# Installs what is missing, builds everything (tests and benchmarks) and runs
# every test; the window tests run in a virtual X display. The device tests
# run once more in a ThreadSanitizer build of their own (build/tsan), and the
# headless and window tests once more in an AddressSanitizer and
# UndefinedBehaviorSanitizer build of their own (build/asan, optimised).
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build/test Debug
TALVERO_BUILD_TARGET=talvero_devices_tests scripts/build.sh build/tsan Debug -DTALVERO_TSAN=ON -DTALVERO_BENCH=OFF
# halt_on_error: the first race report fails the run.
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" setarch "$(uname -m)" -R build/tsan/tests/talvero_devices_tests
jobs=$(nproc 2>/dev/null || echo 2)
(cd build/test && xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j "$jobs" --timeout 600)
# Every program of this build stops at the first memory error or undefined
# behaviour (cmake/SanitizerDefaults.c), which fails its test.
scripts/build.sh build/asan Debug -DTALVERO_ASAN=ON -DTALVERO_BENCH=OFF
cd build/asan
exec xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j "$jobs" --timeout 900
