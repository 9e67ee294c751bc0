#!/usr/bin/env bash
# Start-up to window shown, and peak memory (VmHWM once the window is up), of
# Lantora beside a bare Qt Widgets window. Runs on a private Xvfb display.
#   bench/startup.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
runs=${2:-10}
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
exec 3>&-
export DISPLAY=":$(tr -d '\n' <"$work/display")" QT_QPA_PLATFORM=xcb
export XDG_RUNTIME_DIR=$work XDG_CONFIG_HOME=$work/config TMPDIR=$work

# Prints "<milliseconds to a visible window titled $2> <peak KiB>" for program $1.
measure() {
    local start end pid title=$2
    start=$(date +%s%N)
    $1 >/dev/null 2>&1 &
    pid=$!
    xdotool search --sync --onlyvisible --name "^$title\$" >/dev/null
    end=$(date +%s%N)
    sleep 0.3
    echo "$(((end - start) / 1000000)) $(awk '/VmHWM/ {print $2}' "/proc/$pid/status")"
    kill "$pid"
    wait "$pid" 2>/dev/null || true
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR + 1) / 2)]}'; }

for i in $(seq "$runs"); do
    measure "$build/bench/bare_window" BareWindow >>"$work/bare"
    measure "$build/bench/bare_window --label" BareWindow >>"$work/label"
    measure "$build/lantora" Lantora >>"$work/lantora"
done

column() { cut -d' ' -f"$1" "$work/$2" | median; }
ratio() { echo "scale=2; $1 / $2" | bc; }
lantora_ms=$(column 1 lantora) lantora_kib=$(column 2 lantora)
for yardstick in bare label; do
    ms=$(column 1 $yardstick) kib=$(column 2 $yardstick)
    name="bare window"
    [ $yardstick = label ] && name="bare window with a Japanese label"
    echo "against a $name (median of $runs runs):"
    echo "  start-up to window shown: Lantora ${lantora_ms} ms, yardstick ${ms} ms, ratio $(ratio "$lantora_ms" "$ms") (goal <= 1.3)"
    echo "  peak memory: Lantora ${lantora_kib} KiB, yardstick ${kib} KiB, ratio $(ratio "$lantora_kib" "$kib") (goal <= 1.3)"
done
