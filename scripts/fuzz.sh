#!/bin/sh
# Builds the fuzz targets of tests/fuzz with clang's libFuzzer and the
# address and undefined-behaviour sanitizers in build/fuzz, and runs each for
# a short while (CTest label "fuzz"; TALVERO_FUZZ_SECONDS each, default 20).
# scripts/fuzz.sh --build only builds them (scripts/test.sh does, so that
# they keep building) and fails when they cannot be built; a run without
# clang says so and does nothing. scripts/install-deps.sh installs clang.
set -eu
cd "$(dirname "$0")/.."
build_only=0
if [ "${1:-}" = "--build" ]; then build_only=1; fi
skip() {
  if [ "$build_only" -eq 1 ]; then
    echo "fuzz: $1, the fuzz targets cannot be built (scripts/install-deps.sh)" >&2
    exit 1
  fi
  echo "fuzz: $1, the fuzz targets are skipped (scripts/install-deps.sh)"
  exit 0
}
if ! command -v clang >/dev/null 2>&1 || ! command -v clang++ >/dev/null 2>&1; then
  skip "clang is not installed"
fi
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/talvero-ccache}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(pwd)}"
export CCACHE_SLOPPINESS="pch_defines,time_macros,include_file_mtime,include_file_ctime"
# With debugging information the compiler names the build folder in each
# object, which ccache then hashes too: without this, no two checkouts would
# share a cached object.
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-true}"
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DTALVERO_TESTS=OFF -DTALVERO_BENCH=OFF -DTALVERO_FUZZ=ON \
  -DTALVERO_FUZZ_SECONDS="${TALVERO_FUZZ_SECONDS:-20}" >/dev/null
if ! grep -q '^TALVERO_HAVE_LIBFUZZER:INTERNAL=1' build/fuzz/CMakeCache.txt; then
  skip "clang's libFuzzer is missing"
fi
cmake --build build/fuzz --target talvero_fuzz
[ "$build_only" -eq 1 ] && exit 0
cd build/fuzz
exec ctest -L fuzz --output-on-failure -j "${FUZZ_JOBS:-2}"
