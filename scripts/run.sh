#!/bin/sh
# Installs what is missing, builds the program (Release) and starts it.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build/release Release -DTALVERO_TESTS=OFF -DTALVERO_BENCH=OFF
exec build/release/bin/talvero "$@"
