#!/usr/bin/env bash
# Runs one command inside a private headless sway session with XWayland:
#   sway-session.sh CMD...
# sway refuses to run as root, so as root the session and the command belong to
# a throw-away user made for this run and removed afterwards; as anyone else
# they run as that user. The command gets WAYLAND_DISPLAY, DISPLAY (XWayland),
# SWAYSOCK and XDG_RUNTIME_DIR of the session, and its exit code is the
# script's. Exit code 77 (a skip for CTest) where sway is not installed.
set -euo pipefail

for tool in sway swaymsg Xwayland; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is not installed; the Wayland tests need sway with XWayland" >&2
        exit 77
    fi
done

work=$(mktemp -d /tmp/lantora-sway.XXXXXX)
chmod 755 "$work"
user=$(id -un)
as_user=()
if [ "$(id -u)" -eq 0 ]; then
    user="lantora-wl-$$"
    useradd --no-create-home --home-dir "$work/home" --shell /usr/sbin/nologin \
        --user-group "$user"
    as_user=(runuser -u "$user" --)
fi
mkdir -p "$work/home" "$work/runtime"
chmod 700 "$work/runtime"
[ "$(id -u)" -ne 0 ] || chown "$user:" "$work/home" "$work/runtime"

sway_pid=
cleanup() {
    [ -z "$sway_pid" ] || kill "$sway_pid" 2>/dev/null || true
    if [ "$(id -u)" -eq 0 ]; then
        pkill -KILL -u "$user" 2>/dev/null || true
        for _ in $(seq 50); do pgrep -u "$user" >/dev/null || break; sleep 0.1; done
        userdel "$user" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

# One output the size the X11 tests use, XWayland started with the session.
cat >"$work/sway.config" <<'EOF'
output HEADLESS-1 resolution 1280x800
xwayland enable
EOF
chmod 644 "$work/sway.config"

session_env=(env -i "PATH=$PATH" "HOME=$work/home" "XDG_RUNTIME_DIR=$work/runtime"
    "LANG=${LANG:-C.UTF-8}" "USER=$user")
"${as_user[@]}" "${session_env[@]}" WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 \
    WLR_RENDERER=pixman sway --config "$work/sway.config" >"$work/sway.log" 2>&1 &
sway_pid=$!

# Ready once its IPC socket answers and XWayland has a display.
swaysock=
for _ in $(seq 100); do
    swaysock=$(ls "$work/runtime"/sway-ipc.*.sock 2>/dev/null | head -n1 || true)
    [ -n "$swaysock" ] && break
    sleep 0.1
done
if [ -z "$swaysock" ]; then
    echo "sway did not start:" >&2
    cat "$work/sway.log" >&2
    exit 1
fi
swaymsg() { "${as_user[@]}" "${session_env[@]}" SWAYSOCK="$swaysock" swaymsg "$@"; }
display=
for _ in $(seq 100); do
    swaymsg exec "printenv DISPLAY > $work/home/display" >/dev/null || true
    sleep 0.1
    display=$(cat "$work/home/display" 2>/dev/null || true)
    [ -n "$display" ] && break
done
if [ -z "$display" ]; then
    echo "XWayland did not start under sway:" >&2
    cat "$work/sway.log" >&2
    exit 1
fi
wayland_display=$(cd "$work/runtime" && ls wayland-* | grep -v lock | head -n1)

status=0
"${as_user[@]}" "${session_env[@]}" WAYLAND_DISPLAY="$wayland_display" DISPLAY="$display" \
    SWAYSOCK="$swaysock" XDG_SESSION_TYPE=wayland "$@" || status=$?
if [ "$status" -ne 0 ]; then
    echo "--- sway's log ---" >&2
    tail -n 40 "$work/sway.log" >&2
fi
exit "$status"
