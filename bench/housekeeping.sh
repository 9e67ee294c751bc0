#!/usr/bin/env bash
# Builds and runs the temporary-file cleanup benchmark.
# Usage: bench/housekeeping.sh [entries] [folders] [repeats] [parent folder]
# Defaults: 100000 entries, 300 folders, 5 rounds, in the temp folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${LANTORA_BUILD:-$root/build}
[ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" -G Ninja
cmake --build "$build" --target bench_housekeeping
exec "$build/bench/bench_housekeeping" "$@"
