#!/usr/bin/env bash
# Many Lantoras against one broker: starts INSTANCES Lantoras (each with its
# own HOME and XDG folders and Name=screenN) on one private X display, all
# reporting to one mosquitto on 127.0.0.1, and measures
#   command -> effect: from a "skip" on lantora/screenN/cmd to the "skip" event
#       of that machine, both as one subscriber on the broker receives them;
#   yardstick: the same way through the broker and back without Lantora: a
#       "ping" that a minimal echo client (mosquitto_sub piped into
#       mosquitto_pub) answers with a "pong", as the same subscriber hears both;
#   messages per minute: everything the broker passes on under lantora/# and
#       homeassistant/# during MINUTE seconds of a looping show whose entries
#       run ENTRY seconds.
# Each round sends one skip to every machine and one ping, a second apart,
# and prints the ratio of the round's median latency to its median ping.
#   bench/fleet.sh [BUILD_DIR] [INSTANCES] [ROUNDS] [ENTRY] [MINUTE]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
instances=${2:-20}
rounds=${3:-5}
entry_seconds=${4:-10}
minute=${5:-60}
lantora=$build/lantora
work=$(mktemp -d)
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=bench/private_display.sh
source "$here/private_display.sh"

pids=()
cleanup() {
    for ((i = 0; i < instances; i++)); do
        env_of "$i" "$lantora" --quit >/dev/null 2>&1 || true
    done
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    stop_private_display
    rm -rf "$work"
}
trap cleanup EXIT

# Runs a command in instance N's environment.
env_of() {
    local home=$work/home$1
    shift
    HOME=$home XDG_RUNTIME_DIR=$home/run XDG_CONFIG_HOME=$home/config \
        XDG_STATE_HOME=$home/state TMPDIR=$home/tmp "$@"
}

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
printf 'listener %s 127.0.0.1\nallow_anonymous true\npersistence false\nuser %s\n' \
    "$port" "$(id -un)" >"$work/mosquitto.conf"
mosquitto -c "$work/mosquitto.conf" 2>"$work/mosquitto.log" &
pids+=($!)
for _ in $(seq 50); do mosquitto_pub -p "$port" -t bench/up -m up 2>/dev/null && break; sleep 0.1; done

start_private_display "$work"

# One subscriber for everything, each message with its arrival time in ns.
mosquitto_sub -p "$port" -v -F '%U %t %p' -t 'lantora/#' -t 'homeassistant/#' -t 'bench/#' \
    >"$work/heard" &
pids+=($!)
# The echo of the yardstick.
mosquitto_sub -p "$port" -t bench/ping > >(mosquitto_pub -p "$port" -t bench/pong -l) &
pids+=($!)
sleep 0.5

for ((i = 0; i < instances; i++)); do
    home=$work/home$i
    settings=$home/config/Pelmora/Lantora
    mkdir -p "$home/run" "$settings" "$home/tmp"
    chmod 700 "$home/run"
    printf '#!/bin/sh\nexec sleep %s\n' "$entry_seconds" >"$home/entry.exe"
    chmod +x "$home/entry.exe"
    printf '[WBCondition]\r\nLoop=1\r\nItemNum=1\r\nPrgPath0=1\r\n[Fleet]\r\nBroker=mqtt://127.0.0.1:%s\r\nName=screen%d\r\n' \
        "$port" "$i" >"$settings/lantora.ini"
    printf '\xEF\xBB\xBF%s\r\n' "$home/entry.exe" >"$settings/\$Demo_List.Txt"
    env_of "$i" "$lantora" --start >/dev/null 2>&1 &
    pids+=($!)
done
for ((i = 0; i < instances; i++)); do
    for _ in $(seq 300); do
        grep -q "^[0-9.]* lantora/screen$i/availability online" "$work/heard" && break
        sleep 0.1
    done
done
echo "$instances Lantoras online"

# Messages per minute of the looping show, nothing asked of it.
before=$(grep -c -v ' bench/' "$work/heard" || true)
sleep "$minute"
after=$(grep -c -v ' bench/' "$work/heard" || true)
per_minute=$(((after - before) * 60 / minute))

# Seconds.nanoseconds of the first line after line FROM matching PATTERN.
arrival() { tail -n +"$1" "$work/heard" | grep -m1 -E "$2" | cut -d' ' -f1 || true; }
ms_between() { echo "($2 - $1) * 1000" | bc -l; }

latencies=()
ratios=()
for ((round = 1; round <= rounds; round++)); do
    round_latencies=()
    round_pings=()
    for ((i = 0; i < instances; i++)); do
        from=$(($(wc -l <"$work/heard") + 1))
        mosquitto_pub -p "$port" -t "lantora/screen$i/cmd" -m skip
        mosquitto_pub -p "$port" -t bench/ping -m "$round.$i"
        sleep 1
        sent=$(arrival "$from" "^[0-9.]+ lantora/screen$i/cmd skip")
        done_at=$(arrival "$from" "^[0-9.]+ lantora/screen$i/event .*\"event\":\"skip\"")
        ping=$(arrival "$from" "^[0-9.]+ bench/ping $round.$i\$")
        pong=$(arrival "$from" "^[0-9.]+ bench/pong $round.$i\$")
        [[ -n $sent && -n $done_at && -n $ping && -n $pong ]] ||
            { echo "round $round screen$i: not heard" >&2; continue; }
        round_latencies+=("$(ms_between "$sent" "$done_at")")
        round_pings+=("$(ms_between "$ping" "$pong")")
    done
    median_round=$(printf '%s\n' "${round_latencies[@]}" | median)
    median_ping=$(printf '%s\n' "${round_pings[@]}" | median)
    latencies+=("${round_latencies[@]}")
    ratios+=("$(echo "$median_round / $median_ping" | bc -l)")
    printf 'round %d: command -> effect median %.1f ms, yardstick ping -> pong median %.1f ms\n' \
        "$round" "$median_round" "$median_ping"
done

sorted=$(printf '%s\n' "${latencies[@]}" | sort -n)
printf '\n%d Lantoras, %d skips\n' "$instances" "${#latencies[@]}"
printf 'command -> effect: median %.1f ms, worst %.1f ms\n' \
    "$(echo "$sorted" | median)" "$(echo "$sorted" | tail -n 1)"
printf 'ratio to the yardstick per round: min %.2f median %.2f max %.2f\n' \
    "$(printf '%s\n' "${ratios[@]}" | sort -n | head -n 1)" \
    "$(printf '%s\n' "${ratios[@]}" | median)" \
    "$(printf '%s\n' "${ratios[@]}" | sort -n | tail -n 1)"
printf 'broker messages per minute (entries of %d s): %d\n' "$entry_seconds" "$per_minute"
