#!/usr/bin/env bash
# Kills Lantora with SIGKILL at random moments of a looping show that the
# watcher (lantora --watch) keeps, and measures what each kill costs the show:
#   back:  from the kill to the restarted Lantora's first answer to --status;
#   gap:   from the kill to the next entry that runs again (adopted or launched,
#          by the run log's time);
#   adopted / running: of the kills that found an entry running that went on
#          running, how many the new Lantora adopted;
#   twice: entries started a second time while their first program still ran;
#   orphans: programs of the show still running beside the one the show waits for.
# Then it stops Lantora (SIGSTOP) a few times and measures, with the default
# WatchTimeout of 15 s, the time from the stop to the restarted Lantora's answer.
# The entries run 6 s each (up to 8 s with the pause that notices their end).
#
# The watcher backs off after three restarts within ten minutes, as it should
# with a Lantora that keeps crashing; so after every third restart this script
# ends the watcher (Lantora runs on) and starts a new one, which finds Lantora
# running and watches it from outside: the kill after that is noticed at the
# watcher's next look (every 2 s) instead of at once, and counted apart.
#   bench/watch_kill.sh [BUILD_DIR] [KILLS] [STOPS]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
kills=${2:-50}
stops=${3:-3}
work=$(mktemp -d)
lantora=$build/lantora
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work/run XDG_CONFIG_HOME=$work/config
export XDG_STATE_HOME=$work/state TMPDIR=$work/tmp
settings=$XDG_CONFIG_HOME/Pelmora/Lantora
state=$XDG_STATE_HOME/Pelmora/Lantora
mkdir -p "$XDG_RUNTIME_DIR" "$settings" "$TMPDIR" "$work/show"
chmod 700 "$XDG_RUNTIME_DIR"

printf '[WBCondition]\r\nLoop=1\r\nUnattended=1\r\nItemNum=3\r\n' >"$settings/lantora.ini"
: >"$settings/\$Demo_List.Txt"
for i in 0 1 2; do
    printf '#!/bin/sh\necho "%d $$" >> %s\nexec sleep 6\n' "$i" "$work/started" >"$work/show/entry$i.exe"
    chmod +x "$work/show/entry$i.exe"
    printf 'PrgPath%d=1\r\n' "$i" >>"$settings/lantora.ini"
    printf '%s\r\n' "$work/show/entry$i.exe" >>"$settings/\$Demo_List.Txt"
done

watcher=0
cleanup() {
    [[ $watcher != 0 ]] && kill "$watcher" 2>/dev/null || true
    "$lantora" --quit >/dev/null 2>&1 || true
    # The show's programs, by the pids they noted.
    [[ -f $work/started ]] && while read -r _ pid; do kill -9 "$pid" 2>/dev/null || true; done <"$work/started"
    rm -rf "$work"
}
trap cleanup EXIT

start_watcher() {
    "$lantora" --watch 2>>"$work/watch.err" &
    watcher=$!
}
now_ms() { date +%s%3N; }
lantora_pid() { grep -oP '\t(re)?start\tpid=\K[0-9]+' "$state/watch.log" | tail -n 1; }
alive() { [[ -e /proc/$1 ]] && ! grep -q '^[^)]*) Z' "/proc/$1/stat" 2>/dev/null; }
field() { grep -oP "^$1=\K.*" "$state/show.state" 2>/dev/null || true; }
log_ms() { date -d "$1" +%s%3N; }

start_watcher
until "$lantora" --status 2>/dev/null | grep -q '^state=running entry='; do sleep 0.1; done

back=() gap=() back_outside=() running=0 adopted=0 twice=0 orphans=0 restarts_here=0 outside=0
for ((k = 1; k <= kills; k++)); do
    sleep "$(awk -v r=$RANDOM 'BEGIN { printf "%.3f", 0.3 + 3.7 * r / 32767 }')"
    victim=$(lantora_pid)
    entry_pid=
    [[ $(field entry-running) == 1 ]] && entry_pid=$(field pid)
    t0=$(now_ms)
    kill -9 "$victim"
    # After the kill: the new Lantora is a second away, the old one writes no more.
    lines=$(wc -l <"$state/run.log")
    until [[ $(lantora_pid) != "$victim" ]] && "$lantora" --status >/dev/null 2>&1; do sleep 0.02; done
    t1=$(now_ms)
    # The first entry that runs after the kill.
    until tail -n +$((lines + 1)) "$state/run.log" | grep -qP '\t(adopt|launch)\t'; do sleep 0.02; done
    first=$(tail -n +$((lines + 1)) "$state/run.log" | grep -P '\t(adopt|launch)\t' | head -n 1)
    t2=$(log_ms "$(cut -f1 <<<"$first")")
    if ((outside)); then back_outside+=($((t1 - t0))); else back+=($((t1 - t0))); fi
    gap+=($((t2 - t0)))
    if [[ -n $entry_pid ]] && alive "$entry_pid"; then
        running=$((running + 1))
        grep -qP "\tadopt\t[0-9]+\t[^\t]*\t[^\t]*\t$entry_pid\t" <(tail -n +$((lines + 1)) "$state/run.log") &&
            adopted=$((adopted + 1))
    fi
    # Whatever of the show runs beside the entry it waits for now: the same
    # entry a second time, or another one left behind.
    sleep 0.5
    current=
    [[ $(field entry-running) == 1 ]] && current=$(field pid)
    current_entry=$(awk -v p="$current" '$2 == p { print $1 }' "$work/started")
    while read -r entry pid; do
        [[ $pid == "$current" ]] || ! alive "$pid" && continue
        if [[ $entry == "$current_entry" ]]; then twice=$((twice + 1)); else orphans=$((orphans + 1)); fi
    done <"$work/started"
    outside=0
    restarts_here=$((restarts_here + 1))
    if ((restarts_here == 3 && k < kills)); then
        kill "$watcher"
        wait "$watcher" 2>/dev/null || true
        start_watcher
        restarts_here=0
        outside=1
        sleep 0.3
    fi
done

# A fresh watcher for the stops, so that none of them meets the back-off.
kill "$watcher"
wait "$watcher" 2>/dev/null || true
"$lantora" --quit >/dev/null
start_watcher
stopped=()
for ((k = 1; k <= stops; k++)); do
    until "$lantora" --status 2>/dev/null | grep -q '^state=running entry='; do sleep 0.1; done
    sleep 1
    victim=$(lantora_pid)
    t0=$(now_ms)
    kill -STOP "$victim"
    until [[ $(lantora_pid) != "$victim" ]] && "$lantora" --status >/dev/null 2>&1; do sleep 0.1; done
    stopped+=($(($(now_ms) - t0)))
done

stats() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { printf "min %d / median %d / max %d ms (%d times)", v[1], v[int((NR + 1) / 2)], v[NR], NR }'; }
echo "kills: $kills (SIGKILL at 0.3-4 s intervals)"
echo "back, watcher's own Lantora:   $(stats "${back[@]}")"
((${#back_outside[@]})) && echo "back, Lantora found running:   $(stats "${back_outside[@]}")"
echo "gap to the next running entry: $(stats "${gap[@]}")"
echo "adopted / running at the kill: $adopted / $running"
echo "started twice: $twice   orphans: $orphans"
((stops)) && echo "back after SIGSTOP:            $(stats "${stopped[@]}")"
