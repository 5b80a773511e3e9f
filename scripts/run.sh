#!/bin/sh
# Installs what is missing, builds the program (Release) and starts it with
# the given arguments. The program runs in its build folder, which is its
# program folder (the build puts the report templates into its "Templates";
# the program finds it from its program file wherever it starts); a relative
# file name among the arguments is taken from the folder the script was
# called in.
set -eu
here=$(pwd)
for arg do
  shift
  case $arg in
    '' | /* | -*) ;;
    *) arg="$here/$arg" ;;
  esac
  set -- "$@" "$arg"
done
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build/release Release -DTALVERO_TESTS=OFF -DTALVERO_BENCH=OFF
cd build/release
exec bin/talvero "$@"
