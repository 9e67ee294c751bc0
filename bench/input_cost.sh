#!/usr/bin/env bash
# What watching the desktop's input costs Lantora while the pointer keeps
# moving. Lantora runs one entry (a program that sleeps) with HoldOnInput=30,
# so it watches the input, and in turn, as the yardstick, the same show with
# HoldOnInput=0, which watches nothing; meanwhile xdotool moves the pointer
# about 250 times a second through XTest for ROUND_S seconds. Each round
# gives the processor time (user + system, from /proc) that Lantora used over
# those seconds, for each of the two, and, for scale, what the X server itself
# used meanwhile. A Lantora that watches nothing uses next to no processor
# time, so the two are compared by their difference, not by a ratio: printed
# per round, and the min, median and max of the difference, in ms of
# processor time per second of motion.
#   bench/input_cost.sh [BUILD_DIR] [ROUNDS] [ROUND_S]
set -euo pipefail
source "$(dirname "$0")/private_display.sh"
build=$(cd "${1:-build}" && pwd)
rounds=${2:-5}
round_s=${3:-10}
work=$(mktemp -d)
pid=
# The show's program, by the pid it noted.
end_demo() { [ -s "$work/demo.pid" ] && kill "$(cat "$work/demo.pid")" 2>/dev/null || true; }
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
    end_demo
    stop_private_display
    rm -rf "$work"
}
trap cleanup EXIT
start_private_display "$work"
printf '#!/bin/sh\necho $$ > %s\nexec sleep 600\n' "$work/demo.pid" >"$work/demo.exe"
chmod +x "$work/demo.exe"
tick=$(getconf CLK_TCK)

# cpu_ms PID: processor time used so far, in ms.
cpu_ms() { awk -v t="$tick" '{sub(/^.*\) /, ""); printf "%d\n", ($12 + $13) * 1000 / t}' "/proc/$1/stat"; }

# One Lantora with HoldOnInput=$1 in a home of its own; prints the ms of
# processor time it used while the pointer moved, and the X server's.
measure() {
    local home=$work/home$1
    rm -rf "$home"
    mkdir -p "$home/config/Pelmora/Lantora" "$home/run"
    chmod 700 "$home/run"
    printf '[WBCondition]\r\nItemNum=1\r\nPrgPath0=1\r\nHoldOnInput=%s\r\n' "$1" \
        >"$home/config/Pelmora/Lantora/lantora.ini"
    printf '%s\r\n' "$work/demo.exe" >"$home/config/Pelmora/Lantora/\$Demo_List.Txt"
    XDG_CONFIG_HOME=$home/config XDG_STATE_HOME=$home/state XDG_RUNTIME_DIR=$home/run \
        TMPDIR=$home "$build/lantora" --start >/dev/null 2>&1 &
    pid=$!
    local log=$home/state/Pelmora/Lantora/run.log
    for _ in $(seq 200); do grep -q $'\tlaunch\t' "$log" 2>/dev/null && break; sleep 0.05; done
    sleep 1 # the start-up's own work is over
    local moves=() i
    for ((i = 0; i < round_s * 125; i++)); do
        moves+=(mousemove_relative -- 3 0 sleep 0.004 mousemove_relative -- -3 0 sleep 0.004)
    done
    local before after server_before server_after
    before=$(cpu_ms "$pid")
    server_before=$(cpu_ms "$private_display_pid")
    xdotool "${moves[@]}"
    after=$(cpu_ms "$pid")
    server_after=$(cpu_ms "$private_display_pid")
    # The watching Lantora must have seen the motion.
    if [ "$1" != 0 ] && ! XDG_RUNTIME_DIR=$home/run "$build/lantora" --status | grep -q ' held=yes'; then
        echo "the motion did not hold the entry" >&2
        exit 1
    fi
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    end_demo
    pid=
    echo "$((after - before)) $((server_after - server_before))"
}

per_s() { echo "scale=2; $1 / $round_s" | bc; }
printf 'round\twatching\tyardstick\tX server\t(ms of processor time per second of motion)\n'
diffs=()
for ((r = 1; r <= rounds; r++)); do
    read -r watching server < <(measure 30)
    read -r yardstick _ < <(measure 0)
    printf '%d\t%s\t%s\t%s\n' "$r" "$(per_s "$watching")" "$(per_s "$yardstick")" "$(per_s "$server")"
    diffs+=("$(per_s "$((watching - yardstick))")")
done
printf '%s\n' "${diffs[@]}" | sort -n |
    awk '{a[NR] = $1} END {print "watching less yardstick, ms per second: min " a[1] ", median " a[int((NR + 1) / 2)] ", max " a[NR]}'
