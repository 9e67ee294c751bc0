#!/usr/bin/env bash
# Kills Lantora with SIGKILL at random moments while it writes its settings,
# and counts what the kills leave in the settings folder: both old files, both
# new ones, a mixed pair (a new INI file beside the old list file, or the other
# way round) or a truncated file. Counted twice: right after the kill, and as
# the next start finds them once it has completed a save cut off between its
# two renames. Goal: no mixed pair, no truncated file at the next start.
#
# The write is asked for with SIGTERM, which writes the settings through the
# same code as closing the window, and needs no window manager. The program
# runs on the offscreen platform with a long list, so that the write lasts long
# enough for the kills to spread over it.
#   bench/close_kill.sh [BUILD_DIR] [KILLS] [ENTRIES]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
kills=${2:-200}
entries=${3:-10000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work/run XDG_CONFIG_HOME=$work/config TMPDIR=$work/tmp
settings=$XDG_CONFIG_HOME/Pelmora/Lantora
mkdir -p "$XDG_RUNTIME_DIR" "$settings" "$TMPDIR"
chmod 700 "$XDG_RUNTIME_DIR"

# The files before the close. The close writes them differently (the list
# with CR LF and the UTF-8 mark, every tick as "1"), so each file tells
# whether it is the old one or the new one.
{
    printf '[WBCondition]\r\nItemNum=%d\r\n' "$entries"
    for ((i = 0; i < entries; i++)); do printf 'PrgPath%d=%d\r\n' "$i" $((i % 2 * 2)); done
} >"$work/old.ini"
for ((i = 0; i < entries; i++)); do printf '/srv/show/program-%05d.exe\n' "$i"; done >"$work/old.list"

reset_files() {
    rm -rf "$settings" && mkdir -p "$settings"
    cp "$work/old.ini" "$settings/lantora.ini"
    cp "$work/old.list" "$settings/\$Demo_List.Txt"
}

# Starts Lantora and waits until its start-up is over (it then answers later starts).
start() {
    rm -f "$XDG_RUNTIME_DIR/Lantora_Mutex.sock"
    "$build/lantora" >/dev/null 2>&1 &
    pid=$!
    until [ -S "$XDG_RUNTIME_DIR/Lantora_Mutex.sock" ]; do sleep 0.01; done
}

now_us() { echo $(($(date +%s%N) / 1000)); }

# Closes without a kill: the new files, and how long a close takes (the median of three).
for _ in 1 2 3; do
    reset_files
    start
    began=$(now_us)
    kill -TERM "$pid"
    wait "$pid" || true
    echo $(($(now_us) - began))
done | sort -n | sed -n 2p >"$work/close_us"
close_us=$(cat "$work/close_us")
cp "$settings/lantora.ini" "$work/new.ini"
cp "$settings/\$Demo_List.Txt" "$work/new.list"
cmp -s "$work/old.ini" "$work/new.ini" && { echo "the close left the INI file as it was" >&2; exit 1; }
cmp -s "$work/old.list" "$work/new.list" && { echo "the close left the list file as it was" >&2; exit 1; }

# old, new or truncated (anything else)
state() {
    if cmp -s "$1" "$2"; then echo old; elif cmp -s "$1" "$3"; then echo new; else echo truncated; fi
}

# Counts the pair in the settings folder under the name $1.
count_pair() {
    local ini list kind
    ini=$(state "$settings/lantora.ini" "$work/old.ini" "$work/new.ini")
    list=$(state "$settings/\$Demo_List.Txt" "$work/old.list" "$work/new.list")
    if [ "$ini" = truncated ] || [ "$list" = truncated ]; then
        kind=truncated
    elif [ "$ini" != "$list" ]; then
        kind=mixed
    else
        kind=$ini
    fi
    count[$1 $kind]=$((${count[$1 $kind]:-0} + 1))
}

declare -A count
landed=0 tries=0 leftovers=0
while [ "$landed" -lt "$kills" ]; do
    reset_files
    start
    delay=$(((RANDOM * 32768 + RANDOM) % close_us))
    kill -TERM "$pid"
    sleep "$(printf '%d.%06d' $((delay / 1000000)) $((delay % 1000000)))"
    kill -KILL "$pid" 2>/dev/null || true
    status=0
    { wait "$pid"; } 2>/dev/null || status=$?
    tries=$((tries + 1))
    # Only a kill that found the program still closing counts.
    [ "$status" -eq 137 ] || continue
    landed=$((landed + 1))
    count_pair killed
    # The next start, killed in its turn once it is up so that it writes nothing.
    start
    kill -KILL "$pid"
    { wait "$pid"; } 2>/dev/null || true
    count_pair restarted
    [ "$(find "$settings" -type f | wc -l)" -gt 2 ] && leftovers=$((leftovers + 1))
done

echo "close of $entries entries: $((close_us / 1000)) ms from SIGTERM to exit"
echo "$landed kills during the close (of $tries tries; the others came after the program had ended)"
for when in killed restarted; do
    [ $when = killed ] && echo "right after the kill:" || echo "as the next start finds them:"
    echo "  both files old: ${count[$when old]:-0}"
    echo "  both files new: ${count[$when new]:-0}"
    echo "  mixed pairs:    ${count[$when mixed]:-0}"
    echo "  truncated:      ${count[$when truncated]:-0}"
done
echo "goal: no mixed pair and no truncated file as the next start finds them"
echo "kills that left a staged file beside the settings (a start removes it once a minute old): $leftovers"
