#!/usr/bin/env bash
# Memory that Lantora gives back: its idle memory once All Clr has emptied a
# list of ENTRIES entries and the change has been saved, beside a fresh start
# with an empty list. Both on a private Xvfb display, each start from fresh
# copies of the same files, in turn (the order swaps every round). Memory is
# read from /proc/PID/smaps_rollup once the program has been idle for SETTLE
# seconds: the resident set (RSS) and the proportional set (PSS, shared pages
# divided among the processes sharing them). Ratios are taken within each round.
#   bench/memory_after_clear.sh [BUILD_DIR] [ROUNDS] [ENTRIES] [SETTLE]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
rounds=${2:-7} entries=${3:-100000} settle=${4:-3}
cmake --build "$build" --target lantora >/dev/null
source "$here/private_display.sh"
work=$(mktemp -d)
trap 'stop_private_display; rm -rf "$work"' EXIT
start_private_display "$work"
export XDG_RUNTIME_DIR=$work/run TMPDIR=$work/tmp
mkdir -m 700 "$work/run"

for n in 0 "$entries"; do store_show "$work/stored-$n" "$n" '[Window]\r\nLeft=0\r\nTop=0\r\n'; done

kib() { awk -v field="$2:" '$1 == field {print $2}' "/proc/$1/smaps_rollup"; }
# measure NAME N [clear]: starts Lantora on the files of N entries, clears the
# list with the All Clr button when asked, waits, and notes RSS and PSS.
measure() {
    local name=$1 n=$2 clear=${3:-} pid window
    rm -rf "$work/config" "$TMPDIR" && cp -a "$work/stored-$n" "$work/config" && mkdir "$TMPDIR"
    XDG_CONFIG_HOME=$work/config "$build/lantora" >/dev/null 2>&1 &
    pid=$!
    window=$(timeout 30 xdotool search --sync --onlyvisible --pid "$pid" --name . | head -1)
    if [ -n "$clear" ]; then
        # The button's place in the window (MainWindow.ui); the save follows a second later.
        xdotool mousemove --window "$window" 260 49 click 1
        sleep 1.5
        grep -q '^ItemNum=0' "$work/config/Pelmora/Lantora/lantora.ini" ||
            echo "$name: the list was not cleared" >&2
    fi
    sleep "$settle"
    echo "$round $name $(kib "$pid" Rss) $(kib "$pid" Pss)" >>"$work/figures"
    kill "$pid" && wait "$pid" || true
}
for round in $(seq "$rounds"); do
    if ((round % 2)); then
        measure fresh 0
        measure cleared "$entries" clear
    else
        measure cleared "$entries" clear
        measure fresh 0
    fi
done

spread() {
    sort -g | awk '{r[NR] = $1} END {printf "%.2f/%.2f/%.2f", r[1], r[int((NR + 1) / 2)], r[NR]}'
}
column() { awk -v name="$1" -v c="$2" '$2 == name {print $c}' "$work/figures"; }
ratios() {
    join <(awk -v c="$1" '$2 == "cleared" {print $1, $c}' "$work/figures" | sort) \
        <(awk -v c="$1" '$2 == "fresh" {print $1, $c}' "$work/figures" | sort) |
        awk '{print $2 / $3}' | spread
}
echo "$rounds rounds, alternated (load average at the end: $(cut -d' ' -f1-3 /proc/loadavg))"
printf '%-44s %10s %10s\n' "idle memory, median KiB" "RSS" "PSS"
printf '%-44s %10s %10s\n' "fresh start, empty list" "$(column fresh 3 | median)" \
    "$(column fresh 4 | median)"
printf '%-44s %10s %10s\n' "$entries entries, then All Clr" "$(column cleared 3 | median)" \
    "$(column cleared 4 | median)"
echo "after All Clr against the fresh start, per round (min/median/max):"
echo "  RSS $(ratios 3)   PSS $(ratios 4)   (goal <= 1.2)"
