#!/usr/bin/env bash
# The cross-compiling emulator of the Windows tests: runs a Qt Test program
# under Wine. A Windows console program's output does not reach a pipe under
# Wine, so the results go to a file that is printed afterwards; the exit code
# comes through. Wine runs as a Japanese Windows (code page 932), the system
# that the program's users and their settings files come from.
set -u
program=$1
shift
result=$(mktemp --suffix=.txt)
trap 'rm -f "$result"' EXIT
LC_ALL=ja_JP.UTF-8 wine "$program" -o "$(winepath -w "$result"),txt" "$@"
code=$?
cat "$result"
exit $code
