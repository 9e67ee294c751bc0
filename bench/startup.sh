#!/usr/bin/env bash
# Start-up of Lantora beside two yardsticks on a private Xvfb display, watched
# from outside by window_probe: the time from the process start to the map of
# its window, the processor time used by then (which a busy machine does not
# stretch), the time to its first answer to a ping, and its peak memory. The
# yardsticks are a bare Qt window and one that shows the main window's texts in
# its fonts; Lantora starts with an empty list and with lists of 1,000, 10,000
# and 100,000 entries.
#
# Each round starts every program once, in the opposite order to the round
# before, so that a machine growing busier or quieter weighs on all alike.
# Every start of Lantora reads a fresh copy of the same files: a stopped
# Lantora writes its settings and cleans up, which would change what the next
# start reads. The ratios are taken within each round, against the window with
# the same texts (and between list lengths), and printed as min/median/max.
#   bench/startup.sh [BUILD_DIR] [ROUNDS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
rounds=${2:-9}
cmake --build "$build" --target lantora bare_window window_probe >/dev/null
source "$here/private_display.sh"
work=$(mktemp -d)
trap 'stop_private_display; rm -rf "$work"' EXIT
start_private_display "$work"

export XDG_RUNTIME_DIR=$work/run TMPDIR=$work/tmp
mkdir -m 700 "$work/run" && mkdir "$work/tmp"
sizes=(0 1000 10000 100000)
# The stored files of each list length, copied afresh before each start.
for n in "${sizes[@]}"; do store_show "$work/stored-$n" "$n"; done

programs=(bare texts)
for n in "${sizes[@]}"; do programs+=("lantora-$n"); done
start() {
    local name=$1 round=$2 line
    case $name in
    bare) line=$("$build/bench/window_probe" -- "$build/bench/bare_window") ;;
    texts) line=$("$build/bench/window_probe" -- "$build/bench/bare_window" --texts) ;;
    lantora-*)
        rm -rf "$work/config" && cp -a "$work/stored-${name#lantora-}" "$work/config"
        rm -rf "$TMPDIR" && mkdir "$TMPDIR"
        line=$(XDG_CONFIG_HOME=$work/config "$build/bench/window_probe" -- "$build/lantora")
        ;;
    esac
    echo "round=$round program=$name $line" >>"$work/figures"
}
for round in $(seq "$rounds"); do
    order=("${programs[@]}")
    if ((round % 2 == 0)); then
        order=()
        for ((i = ${#programs[@]} - 1; i >= 0; i--)); do order+=("${programs[i]}"); done
    fi
    for name in "${order[@]}"; do start "$name" "$round" || echo "$name: no figures" >&2; done
done

# value PROGRAM FIELD: one line per round, "round value".
value() {
    grep " program=$1 " "$work/figures" | sed -n "s/^round=\\([0-9]*\\) .*\\b$2=\\([0-9.]*\\).*/\\1 \\2/p"
}
median_of() { value "$1" "$2" | cut -d' ' -f2 | median; }
# The per-round ratios of A to B in FIELD, as min/median/max.
ratios() {
    join <(value "$1" "$3" | sort) <(value "$2" "$3" | sort) |
        awk '$3 > 0 {print $2 / $3}' | sort -g |
        awk '{r[NR] = $1} END {if (NR) printf "%.2f/%.2f/%.2f", r[1], r[int((NR + 1) / 2)], r[NR]}'
}
columns=(map_ms map_cpu_ms ready_ms peak_kib)
echo "$rounds rounds, programs alternated (load average at the end: $(cut -d' ' -f1-3 /proc/loadavg))"
echo "Medians of the rounds:"
printf '%-34s %8s %8s %9s %9s\n' "program" "map ms" "cpu ms" "ready ms" "peak KiB"
label() {
    case $1 in
    bare) echo "bare Qt window" ;;
    texts) echo "bare window, main window's texts" ;;
    lantora-*) echo "Lantora, ${1#lantora-} entries" ;;
    esac
}
for name in "${programs[@]}"; do
    printf '%-34s' "$(label "$name")"
    for column in "${columns[@]}"; do printf ' %8s' "$(median_of "$name" "$column")"; done
    echo
done
echo
echo "Against the window with the same texts, per round (min/median/max):"
printf '%-34s %16s %16s %16s %16s\n' "program" "map" "cpu" "ready" "peak memory"
for n in "${sizes[@]}"; do
    printf '%-34s' "$(label "lantora-$n")"
    for column in "${columns[@]}"; do printf ' %16s' "$(ratios "lantora-$n" texts "$column")"; done
    echo
done
echo
echo "Each list against the one a tenth its length, per round (min/median/max):"
for i in 2 3; do
    printf '%-34s' "${sizes[i]} / ${sizes[i - 1]} entries"
    for column in map_ms map_cpu_ms; do
        printf ' %16s' "$(ratios "lantora-${sizes[i]}" "lantora-${sizes[i - 1]}" "$column")"
    done
    echo "   (map, cpu)"
done
echo "goals: empty list <= 1.3x the window with the same texts in time and memory;"
echo "       100,000 entries mapped within 1000 ms"
