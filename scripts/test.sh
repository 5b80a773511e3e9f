#!/bin/sh
# Installs what is missing, builds everything (tests and benchmarks) and runs
# every test; the window tests run in a virtual X display.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build/test Debug
jobs=$(nproc 2>/dev/null || echo 2)
cd build/test
exec xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j "$jobs" --timeout 600
