#!/usr/bin/env bash
# The cross-compiling emulator of the Windows tests: runs a Qt Test program
# under Wine. A Windows console program's output does not reach a pipe under
# Wine, so the results go to a file that is printed afterwards; the exit code
# comes through.
set -u
program=$1
shift
result=$(mktemp --suffix=.txt)
trap 'rm -f "$result"' EXIT
wine "$program" -o "$(winepath -w "$result"),txt" "$@"
code=$?
cat "$result"
exit $code
