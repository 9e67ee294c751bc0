#!/usr/bin/env bash
# bench_first_document on a private X display with no session bus running, as
# on an unattended machine whose session has none: both routes look for one.
#   bench/first_document.sh [BUILD_DIR] [ROUNDS] [LATER]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
cmake --build "$build" --target bench_first_document bench_stamp >/dev/null
source "$here/private_display.sh"
work=$(mktemp -d)
trap 'stop_private_display; rm -rf "$work"' EXIT
start_private_display "$work"
mkdir -m 700 "$work/run"
unset DBUS_SESSION_BUS_ADDRESS
XDG_RUNTIME_DIR=$work/run "$build/bench/bench_first_document" "${2:-9}" "${3:-4}"
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
