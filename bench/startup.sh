#!/usr/bin/env bash
# Start-up of Lantora beside two yardsticks, each started RUNS times in turn on
# a private Xvfb display and watched from outside by window_probe: the time
# from the process start to the map of its window, the processor time used by
# then (which a busy machine does not stretch), the time to its first answer to
# a ping, and its peak memory. The yardsticks are a bare Qt window and one that
# shows the main window's texts in its fonts; Lantora starts with an empty list
# and with lists of 1,000, 10,000 and 100,000 entries.
#   bench/startup.sh [BUILD_DIR] [RUNS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
runs=${2:-9}
cmake --build "$build" --target lantora bare_window window_probe >/dev/null
source "$here/private_display.sh"
work=$(mktemp -d)
trap 'stop_private_display; rm -rf "$work"' EXIT
start_private_display "$work"

export XDG_RUNTIME_DIR=$work/run TMPDIR=$work/tmp
mkdir -m 700 "$work/run" && mkdir "$work/tmp"
sizes=(0 1000 10000 100000)
# One settings folder per list length; each start ends with SIGTERM, which
# writes nothing, so every start reads the same list.
for n in "${sizes[@]}"; do
    folder=$work/config-$n/Pelmora/Lantora
    mkdir -p "$folder"
    {
        printf '\xef\xbb\xbf'
        seq 0 $((n - 1)) | awk '{printf "/srv/demo/programs/デモ-%06d/start.exe\r\n", $1}'
    } >"$folder/\$Demo_List.Txt"
    {
        printf '[WBCondition]\r\nItemNum=%d\r\n' "$n"
        seq 0 $((n - 1)) | awk '{printf "PrgPath%d=%d\r\n", $1, $1 % 3 != 0}'
    } >"$folder/lantora.ini"
done

probe() { "$build/bench/window_probe" -- "$@" >>"$work/$name" || echo "$name: no figures" >&2; }
for _ in $(seq "$runs"); do
    name=bare probe "$build/bench/bare_window"
    name=texts probe "$build/bench/bare_window" --texts
    for n in "${sizes[@]}"; do
        name=lantora-$n XDG_CONFIG_HOME=$work/config-$n probe "$build/lantora"
    done
done

figure() { probe_field "$2" <"$work/$1" | median; }
ratio() { printf "%.2f" "$(echo "scale=3; $1 / $2" | bc)"; }
columns="map_ms map_cpu_ms ready_ms peak_kib"
echo "Medians of $runs runs (load average at the end: $(cut -d' ' -f1-3 /proc/loadavg))"
printf '%-34s %8s %8s %9s %9s   %s\n' "program" "map ms" "cpu ms" "ready ms" "peak KiB" \
    "against the window with the same texts"
row() {
    local label=$1 file=$2 column values=() ratios=()
    for column in $columns; do
        values+=("$(figure "$file" "$column")")
        ratios+=("$(ratio "${values[-1]}" "$(figure texts "$column")")x")
    done
    printf '%-34s %8s %8s %9s %9s' "$label" "${values[@]}"
    [ "$file" = bare ] || [ "$file" = texts ] || printf '   %s %s %s %s' "${ratios[@]}"
    echo
}
row "bare Qt window" bare
row "bare window, main window's texts" texts
for n in "${sizes[@]}"; do
    row "Lantora, $n entries" "lantora-$n"
done
echo "goals: empty list <= 1.3x the window with the same texts in time and memory;"
echo "       100,000 entries mapped within 1000 ms"
