#!/usr/bin/env bash
# A private X server with an EWMH window manager for the tests that need one.
#   xserver.sh start DIR   start Xvfb on a free display and openbox on it
#   xserver.sh exec DIR CMD...   run CMD with DISPLAY set to that display
#   xserver.sh stop DIR    stop both
set -euo pipefail
action=$1 dir=$2
shift 2

case "$action" in
start)
    mkdir -p "$dir"
    "$0" stop "$dir" || true
    exec 3>"$dir/display"
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >"$dir/xvfb.log" 2>&1 &
    echo $! >"$dir/xvfb.pid"
    for _ in $(seq 50); do [ -s "$dir/display" ] && break; sleep 0.1; done
    exec 3>&-
    display=":$(tr -d '\n' <"$dir/display")"
    DISPLAY=$display openbox --sm-disable >"$dir/wm.log" 2>&1 &
    echo $! >"$dir/wm.pid"
    # The window manager is ready once it has published its EWMH check window.
    for _ in $(seq 50); do
        DISPLAY=$display xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && exit 0
        sleep 0.1
    done
    echo "window manager did not start on $display" >&2
    exit 1
    ;;
exec)
    export DISPLAY=":$(tr -d '\n' <"$dir/display")"
    exec "$@"
    ;;
stop)
    for f in wm xvfb; do
        [ -f "$dir/$f.pid" ] && kill "$(cat "$dir/$f.pid")" 2>/dev/null || true
        rm -f "$dir/$f.pid"
    done
    ;;
esac
