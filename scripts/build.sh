#!/bin/sh
# Configures and builds one configuration: scripts/build.sh <build-dir> <Debug|Release> [cmake options]
# TALVERO_BUILD_TARGET="<target> ..." builds those targets alone.
set -eu
cd "$(dirname "$0")/.."
dir="$1"; type="$2"; shift 2
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/talvero-ccache}"
# Paths below the checkout are hashed relative to it, so that several
# checkouts of the project share one cache.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(pwd)}"
export CCACHE_SLOPPINESS="pch_defines,time_macros,include_file_mtime,include_file_ctime"
# With debugging information the compiler names the build folder in each
# object, which ccache then hashes too: without this, no two checkouts would
# share a cached object.
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-true}"
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "$@" >/dev/null
# The targets' names are split at spaces.
cmake --build "$dir" ${TALVERO_BUILD_TARGET:+--target $TALVERO_BUILD_TARGET}
