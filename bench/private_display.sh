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

# The median of the numbers on standard input.
median() { sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }

# The value of NAME in window_probe lines on standard input, one a line.
probe_field() { sed -n "s/.*\\b$1=\\([0-9.]*\\).*/\\1/p"; }
