#!/bin/sh
# The ThreadSanitizer build of the tests of the devices, gas chromatographs
# and samplers and of the work shared among threads (build/tsan, the program
# talvero_devices_tests). scripts/tsan.sh --build builds it; scripts/tsan.sh
# [test program arguments] runs it, and the first race report fails the run.
set -eu
cd "$(dirname "$0")/.."
if [ "${1:-}" = "--build" ]; then
  TALVERO_BUILD_TARGET=talvero_devices_tests exec scripts/build.sh build/tsan Debug -DTALVERO_TSAN=ON -DTALVERO_BENCH=OFF
fi
# setarch -R: ThreadSanitizer keeps its shadow memory at fixed addresses,
# which the kernel's wide address randomisation may have given away.
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" exec setarch "$(uname -m)" -R build/tsan/tests/talvero_devices_tests "$@"
