#!/bin/sh
# Runs a command in a virtual X display of its own, so that window tests run
# side by side without sharing a keyboard focus. Xvfb picks a free display
# number itself and writes it once it takes connections; the command starts
# then (no fixed wait) and the display goes with the command.
# TALVERO_WM=1 runs a window manager (openbox) in the display as well.
# A test program only listing its tests needs no display.
for arg in "$@"; do
    case "$arg" in --gtest_list_tests) exec "$@" ;; esac
done
dir=$(mktemp -d "${TMPDIR:-/tmp}/talvero-x.XXXXXX") || exit 2
mkfifo "$dir/number"
# The server's output goes to its log, never to the test's: CTest waits until
# no process holds the test's output open.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dir/number" >"$dir/log" 2>&1 &
server=$!
read -r number <"$dir/number"
if [ -z "$number" ]; then
    echo "Xvfb did not start:" >&2
    cat "$dir/log" >&2
    rm -rf "$dir"
    exit 2
fi
wm=""
if [ "${TALVERO_WM:-}" = 1 ]; then
    # A window manager as a user's desktop has one: it places, decorates and
    # focuses the windows. The command starts once the manager has taken the
    # screen (it sets _NET_SUPPORTING_WM_CHECK on the root window, which
    # xprop -spy reports as it happens; watched among all the root's
    # properties, since xprop does not watch an atom that is not there yet).
    DISPLAY=":$number" openbox --sm-disable >"$dir/wm.log" 2>&1 &
    wm=$!
    mkfifo "$dir/wm"
    DISPLAY=":$number" stdbuf -oL xprop -root -spy >"$dir/wm" 2>/dev/null &
    spy=$!
    while read -r line; do
        case "$line" in "_NET_SUPPORTING_WM_CHECK(WINDOW): window id"*) break ;; esac
    done <"$dir/wm"
    kill "$spy" 2>/dev/null
fi
DISPLAY=":$number" "$@"
rc=$?
[ -n "$wm" ] && kill "$wm" 2>/dev/null
kill "$server" 2>/dev/null
# Xvfb ends at once on TERM; one that has not within 10 s is killed.
(sleep 10 && kill -9 "$server") >/dev/null 2>&1 &
killer=$!
wait "$server" 2>/dev/null
kill "$killer" 2>/dev/null
rm -rf "$dir"
exit $rc
