#!/bin/sh
# Runs the tests of the devices, gas chromatographs and samplers and every
# window suite round after round on a loaded machine, to find the tests that
# pass only while the machine has time to spare: a busy loop on every
# processor for the whole run and, in each round, the plain build's tests
# (CTest, TALVERO_TEST_JOBS at once as in scripts/test.sh) side by side with
# the ThreadSanitizer program of the device tests (scripts/tsan.sh). At the
# end it lists each test that failed in any round, how often, and its
# messages (file:line and the assertion), and fails when one did. Whatever
# it started ends with it, on Ctrl-C too. The rounds' logs stay in
# build/stress, with where each thread waited of a test program that seemed
# stuck (gdb), taken before CTest ended it.
#   scripts/stress.sh [rounds]     (or TALVERO_STRESS_ROUNDS; default 5)
set -eu
cd "$(dirname "$0")/.."
rounds=${1:-${TALVERO_STRESS_ROUNDS:-5}}
case "$rounds" in
  '' | *[!0-9]* | 0) echo "usage: scripts/stress.sh [rounds], a number of rounds from 1" >&2; exit 2 ;;
esac

scripts/install-deps.sh
TALVERO_BUILD_TARGET="talvero_tests talvero_gui_tests" scripts/build.sh build/test Debug
scripts/tsan.sh --build

# The plain build's share: every test of the suites that the ThreadSanitizer
# program holds (the instruments' tests), and every window suite.
suites=$(scripts/tsan.sh --gtest_list_tests | awk '/^[^ ]/ { sub(/\..*/, ""); printf "%s%s", sep, $0; sep = "|" }')
if [ -z "$suites" ]; then
  echo "stress: the ThreadSanitizer program lists no tests" >&2
  exit 1
fi
pattern="^(gui\\.|($suites)\\.)"
jobs=${TALVERO_TEST_JOBS:-$(nproc 2>/dev/null || echo 2)}
cores=$(nproc 2>/dev/null || echo 2)
logs=build/stress
rm -rf "$logs"
mkdir -p "$logs"

# Each job runs in a session of its own, so that its whole process group
# (CTest, the tests, their X displays and window managers) ends with it.
groups=""
finish_group() {
  kill -TERM -"$1" 2>/dev/null || true
  n=0
  while kill -0 -"$1" 2>/dev/null && [ "$n" -lt 50 ]; do sleep 0.1; n=$((n + 1)); done
  kill -KILL -"$1" 2>/dev/null || true
}
finish() {
  trap - EXIT INT TERM HUP
  for g in $groups; do kill -TERM -"$g" 2>/dev/null || true; done
  for g in $groups; do finish_group "$g"; done
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

setsid sh -c 'n=$1; while [ "$n" -gt 0 ]; do (while :; do :; done) & n=$((n - 1)); done; wait' busy "$cores" \
  </dev/null >/dev/null 2>&1 &
busy=$!
groups=$busy

# Writes, once, where each thread of a test program of a round waits: a test
# of the plain build still running a little below CTest's limit for it (300
# s, a window suite 600 s), the ThreadSanitizer program once its output has
# stood still as long. Arguments: the logs, the round, its process groups.
watch_hangs='
  logs=$1 r=$2; shift 2
  while sleep 10; do
    for g in "$@"; do
      for pid in $(pgrep -g "$g"); do
        out="$logs/round$r.hang.$pid.txt"
        [ -e "$out" ] && continue
        case "$(basename "$(readlink /proc/"$pid"/exe 2>/dev/null)")" in
          talvero_tests) limit=270; age=$(ps -o etimes= -p "$pid") ;;
          talvero_gui_tests) limit=570; age=$(ps -o etimes= -p "$pid") ;;
          talvero_devices_tests) limit=270; age=$(($(date +%s) - $(stat -c %Y "$logs/round$r.tsan.log"))) ;;
          *) continue ;;
        esac
        [ "${age:-0}" -ge "$limit" ] || continue
        { tr "\0" " " </proc/"$pid"/cmdline; echo; gdb -batch -p "$pid" -ex "thread apply all bt" 2>&1; } >"$out"
      done
    done
  done'

begun=$(date +%s)
r=1
while [ "$r" -le "$rounds" ]; do
  start=$(date +%s)
  setsid ctest --test-dir build/test -R "$pattern" -j "$jobs" --timeout 600 --output-on-failure \
    </dev/null >"$logs/round$r.plain.log" 2>&1 &
  plain=$!
  setsid scripts/tsan.sh </dev/null >"$logs/round$r.tsan.log" 2>&1 &
  tsan=$!
  setsid sh -c "$watch_hangs" watch "$logs" "$r" "$plain" "$tsan" </dev/null >/dev/null 2>&1 &
  watcher=$!
  groups="$busy $plain $tsan $watcher"
  plainRc=0; wait "$plain" || plainRc=$?
  tsanRc=0; wait "$tsan" || tsanRc=$?
  finish_group "$watcher"
  groups=$busy
  echo "$plainRc" >"$logs/round$r.plain.rc"
  echo "$tsanRc" >"$logs/round$r.tsan.rc"
  echo "stress: round $r of $rounds took $(($(date +%s) - start)) s at a load of $(cut -d' ' -f1 /proc/loadavg):" \
    "$(/usr/bin/python3 scripts/failed_tests.py --round "$r" "$logs")"
  r=$((r + 1))
done
finish
echo "stress: $rounds rounds took $(($(date +%s) - begun)) s"
for f in "$logs"/round*.hang.*.txt; do
  [ -e "$f" ] && echo "stress: where the threads of a stuck test program waited: $f ($(head -n 1 "$f"))"
done
exec /usr/bin/python3 scripts/failed_tests.py "$logs" "$rounds"
