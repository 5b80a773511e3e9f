#!/bin/sh
# Builds the fuzz targets of tests/fuzz with clang's libFuzzer and the
# address and undefined-behaviour sanitizers in build/fuzz, and runs each for
# a short while (CTest label "fuzz"; TALVERO_FUZZ_SECONDS each, default 20).
# Without clang it says so and does nothing; scripts/install-deps.sh --fuzz
# installs it. The ordinary test run (scripts/test.sh) needs none of this.
set -eu
cd "$(dirname "$0")/.."
if ! command -v clang >/dev/null 2>&1 || ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz: clang is not installed, the fuzz targets are skipped (scripts/install-deps.sh --fuzz)"
  exit 0
fi
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/talvero-ccache}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(pwd)}"
export CCACHE_SLOPPINESS="pch_defines,time_macros,include_file_mtime,include_file_ctime"
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DTALVERO_TESTS=OFF -DTALVERO_BENCH=OFF -DTALVERO_FUZZ=ON \
  -DTALVERO_FUZZ_SECONDS="${TALVERO_FUZZ_SECONDS:-20}" >/dev/null
if ! grep -q '^TALVERO_HAVE_LIBFUZZER:INTERNAL=1' build/fuzz/CMakeCache.txt; then
  echo "fuzz: clang's libFuzzer is missing, the fuzz targets are skipped (scripts/install-deps.sh --fuzz)"
  exit 0
fi
cmake --build build/fuzz --target talvero_fuzz
cd build/fuzz
exec ctest -L fuzz --output-on-failure -j "${FUZZ_JOBS:-2}"
