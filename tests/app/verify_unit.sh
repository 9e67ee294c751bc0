#!/bin/sh
# Checks a user unit with systemd's own reader: any complaint fails the test,
# as systemd-analyze itself exits 0 on some of them.
set -eu
# The user manager's reader wants a runtime folder; no manager needs to run.
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
out=$(XDG_RUNTIME_DIR=$runtime systemd-analyze --user --no-pager verify "$1" 2>&1) || { echo "$out"; exit 1; }
if [ -n "$out" ]; then
    echo "$out"
    exit 1
fi
