# Sourced by the benchmark scripts. start_private_display WORK starts an Xvfb
# display of their own, with no window manager, and sets DISPLAY for Qt's xcb
# platform. -noreset keeps the server alive between one client and the next;
# the caller stops it with stop_private_display.
start_private_display() {
    exec 3>"$1/display"
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset >"$1/xvfb.log" 2>&1 &
    private_display_pid=$!
    for _ in $(seq 100); do [ -s "$1/display" ] && break; sleep 0.1; done
    exec 3>&-
    [ -s "$1/display" ] || { echo "Xvfb did not start" >&2; return 1; }
    export DISPLAY=":$(tr -d '\n' <"$1/display")" QT_QPA_PLATFORM=xcb
}

stop_private_display() {
    [ -n "${private_display_pid:-}" ] && kill "$private_display_pid" 2>/dev/null || true
}

# store_show FOLDER N [INI-HEAD]: the list file and INI file of N entries, as a
# Japanese Windows show leaves them, in FOLDER/Pelmora/Lantora; INI-HEAD (CRLF
# lines) goes before the entries' section.
store_show() {
    local folder=$1/Pelmora/Lantora n=$2
    mkdir -p "$folder"
    {
        printf '\xef\xbb\xbf'
        seq 0 $((n - 1)) | awk '{printf "/srv/demo/programs/デモ-%06d/start.exe\r\n", $1}'
    } >"$folder/\$Demo_List.Txt"
    {
        printf '%b[WBCondition]\r\nItemNum=%d\r\n' "${3:-}" "$n"
        seq 0 $((n - 1)) | awk '{printf "PrgPath%d=%d\r\n", $1, $1 % 3 != 0}'
    } >"$folder/lantora.ini"
}

# The median of the numbers on standard input.
median() { sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }

# The value of NAME in window_probe lines on standard input, one a line.
probe_field() { sed -n "s/.*\\b$1=\\([0-9.]*\\).*/\\1/p"; }
