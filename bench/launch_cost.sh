#!/usr/bin/env bash
# bench_launch_cost on a private X display with a window manager, so that the
# window placer follows each launch as on a desktop.
#   bench/launch_cost.sh [BUILD_DIR] [ROUNDS] [CYCLES]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
cmake --build "$build" --target bench_launch_cost >/dev/null
work=$(mktemp -d)
trap '"$here/../tests/xserver.sh" stop "$work"; rm -rf "$work"' EXIT
"$here/../tests/xserver.sh" start "$work"
"$here/../tests/xserver.sh" exec "$work" "$build/bench/bench_launch_cost" "${@:2}"
