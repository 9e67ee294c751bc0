#!/usr/bin/env bash
# The Windows program from its zip alone (no other DLLs on the path), unpacked
# into a folder with a Japanese name and a blank, on the Japanese Windows that
# scripts/test-windows runs: the zip holds Qt's Japanese texts and the licence
# texts; help, version and mistakes on the command line are printed, from a
# shell and from a batch file, never shown in a box; the program shows its
# window, answers --status and ends on --quit. Each command has a minute: a box
# would wait for ever.
#     tests/wine-program.sh ZIP DIALOG-TEXTS-EXE WORK-FOLDER
set -uo pipefail
zip=$1 dialog_texts=$2 work=$3
folder="$work/デモ 用"
program="$folder/lantora-win64"
mkdir -p "$folder"
unzip -q "$zip" -d "$folder" || exit 1
export LC_ALL=ja_JP.UTF-8
unset WINEPATH QT_PLUGIN_PATH
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

for file in translations/qtbase_ja.qm licenses/Qt-LGPL-3.txt licenses/GPL-3.txt \
    licenses/GCC-runtime-copyright.txt licenses/mingw-w64-copyright.txt; do
    [ -s "$program/$file" ] || fail "the zip holds no $file"
done
grep -q 'GCC RUNTIME LIBRARY EXCEPTION' "$program/licenses/GCC-runtime-copyright.txt" ||
    fail "the compiler runtime's licence has no runtime library exception"

# Qt's buttons in Japanese, from the zip's translations and DLLs alone.
cp "$dialog_texts" "$program/"
texts=$(cd "$program" && timeout 60 wine dialog_texts.exe) ||
    fail "Qt's dialog buttons are not in Japanese: '$texts'"
echo "Qt's Yes/No buttons from the zip: $texts"
rm "$program/dialog_texts.exe"

# check EXIT-CODE out|err TEXT ARGUMENT...: lantora.exe run with the arguments
# ends with that code and prints the text (if any) on standard output or error.
check() {
    local expected=$1 stream=$2 text=$3 code=0
    shift 3
    (cd "$program" && timeout 60 wine lantora.exe "$@") >"$work/out" 2>"$work/err" || code=$?
    [ "$code" -eq "$expected" ] || fail "lantora $*: exit code $code, not $expected;" \
        "it printed: $(cat "$work/out" "$work/err")"
    [ -z "$text" ] || grep -qF -- "$text" "$work/$stream" ||
        fail "lantora $*: no '$text' on standard $stream"
}
check 0 out '--autostart <on|off>' --help
check 0 out 'Lantora 1.0.0.0' --version
check 1 err "Unknown option 'bogus'." --bogus
check 1 err 'One command at a time.' --start --stop
check 3 out 'state=not-running' --status

# From a batch file, its output redirected there, the exit code in ERRORLEVEL.
printf '%s\r\n' '@echo off' 'lantora.exe --version > version.txt' \
    'echo %ERRORLEVEL% > codes.txt' 'lantora.exe --start --stop 2> mistake.txt' \
    'echo %ERRORLEVEL% >> codes.txt' >"$program/commands.bat"
(cd "$program" && timeout 120 wine cmd /c commands.bat) >"$work/batch.log" 2>&1 ||
    echo "the batch file's shell ended with $?: $(cat "$work/batch.log")" >&2
grep -q 'Lantora 1.0.0.0' "$program/version.txt" || fail "batch file: no version"
grep -q 'One command at a time.' "$program/mistake.txt" || fail "batch file: no mistake told"
[ "$(tr -d ' \r' <"$program/codes.txt" | paste -sd,)" = "0,1" ] ||
    fail "batch file: exit codes $(tr -d ' \r' <"$program/codes.txt" | paste -sd,), not 0,1"

(cd "$program" && exec wine lantora.exe) >"$work/lantora.log" 2>&1 &
lantora=$!
if timeout 120 xdotool search --sync --onlyvisible --name '^Lantora$' >/dev/null; then
    # Another Lantora would have taken its place: this one would have ended.
    kill -0 "$lantora" 2>/dev/null || fail "lantora.exe from the zip ended at once beside another Lantora"
    check 0 out 'state=idle' --status
    check 0 out '' --quit
else
    fail "lantora.exe from the zip showed no window"
    kill "$lantora"
fi
code=0
wait "$lantora" || code=$?
[ "$code" -eq 0 ] || fail "lantora.exe from the zip ended with exit code $code"

if [ "$failures" -ne 0 ]; then
    echo "What lantora.exe from the zip said, and the end of its run log:" >&2
    cat "$work/lantora.log" >&2
    find "$WINEPREFIX/drive_c/users" -path '*/Pelmora/Lantora/run.log' -exec tail -n 8 {} + >&2
    exit 1
fi
echo "lantora.exe from the zip, in a folder with a Japanese name: all checks passed."
