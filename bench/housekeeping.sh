#!/usr/bin/env bash
# The temporary-file cleanup, measured twice:
# - bench_housekeeping: the walk against find -delete on identical trees, and
#   the longest pause of an event loop running beside it;
# - the real program on a private Xvfb display, started ROUNDS times on a
#   temporary folder holding such a tree and watched by window_probe: the
#   longest its window took to answer a ping from its first answer until the
#   start-up cleanup had ended (one second at least). Beside it the same with
#   an empty temporary folder, and a bare Qt window with the main window's
#   texts: on a loaded machine no window answers faster than that.
# Usage: bench/housekeeping.sh [entries] [folders] [rounds] [parent folder]
# Defaults: 100000 entries, 300 folders, 5 rounds, in the temp folder.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${LANTORA_BUILD:-$here/../build}
entries=${1:-100000} folders=${2:-300} rounds=${3:-5} parent=${4:-${TMPDIR:-/tmp}}
[ -f "$build/CMakeCache.txt" ] || cmake -S "$here/.." -B "$build" -G Ninja
cmake --build "$build" --target bench_housekeeping lantora bare_window window_probe >/dev/null
"$build/bench/bench_housekeeping" "$entries" "$folders" "$rounds" "$parent"

source "$here/private_display.sh"
work=$(mktemp -d "$parent/housekeeping-XXXXXX")
trap 'stop_private_display; rm -rf "$work"' EXIT
start_private_display "$work"
export XDG_RUNTIME_DIR=$work/run XDG_CONFIG_HOME=$work/config TMPDIR=$work/tmp
mkdir -m 700 "$work/run" && mkdir -p "$work/config/Pelmora/Lantora"

probe() {
    local name=$1
    shift
    "$build/bench/window_probe" --during "swf cleanup" -- "$@" >>"$work/$name" ||
        echo "$name: no figures" >&2
}
for _ in $(seq "$rounds"); do
    rm -rf "$work/tmp" && mkdir "$work/tmp"
    "$build/bench/bench_housekeeping" --make-tree "$work/tmp/tree" "$entries" "$folders" >/dev/null
    sync
    probe full "$build/lantora"
    rm -rf "$work/tmp" && mkdir "$work/tmp"
    probe empty "$build/lantora"
    probe texts "$build/bench/bare_window" --texts
done

echo
echo "The real program's window while the start-up cleanup runs, $rounds rounds"
echo "(load average at the end: $(cut -d' ' -f1-3 /proc/loadavg))"
printf '%-42s %12s %16s %14s\n' "" "cleanup ms" "longest answer ms" ""
printf '%-42s %12s %8s %7s\n' "" "median" "median" "worst"
for name in full empty texts; do
    case $name in
    full) label="Lantora, $entries entries in the temp folder" ;;
    empty) label="Lantora, empty temp folder" ;;
    texts) label="bare window with the same texts" ;;
    esac
    printf '%-42s %12s %8s %7s\n' "$label" "$(probe_field thread_ms <"$work/$name" | median)" \
        "$(probe_field worst_ms <"$work/$name" | median)" \
        "$(probe_field worst_ms <"$work/$name" | sort -n | tail -1)"
done
echo "goal: longest answer <= 50 ms during the cleanup"
