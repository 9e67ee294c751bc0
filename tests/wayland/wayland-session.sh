#!/usr/bin/env bash
# Runs one command inside a private headless Wayland session with XWayland:
#   wayland-session.sh sway|weston|mutter CMD...
# sway refuses to run as root, so as root the session and the command belong to
# a throw-away user made for this run and removed afterwards; as anyone else
# they run as that user. The command gets WAYLAND_DISPLAY, DISPLAY (XWayland)
# (with XAUTHORITY under mutter) and XDG_RUNTIME_DIR of the session, and
# SWAYSOCK under sway; its exit code
# is the script's. Exit code 77 (a skip for CTest) where the compositor is not
# installed.
set -euo pipefail

compositor=$1
shift
case "$compositor" in
sway) tools=(sway swaymsg Xwayland) ;;
weston) tools=(weston Xwayland) ;;
mutter) tools=(mutter Xwayland dbus-run-session) ;;
*) echo "unknown compositor: $compositor" >&2; exit 2 ;;
esac
for tool in "${tools[@]}"; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is not installed; these tests need $compositor with XWayland" >&2
        exit 77
    fi
done

# As root, the session gets X11 display numbers of its own: a mount namespace
# with its own /tmp/.X11-unix and a network namespace for the abstract
# sockets. Its XWayland then never meets another X server's display, nor a
# socket file a killed one left behind (which weston 10 crashes on).
if [ "$(id -u)" -eq 0 ] && [ -z "${LANTORA_SESSION_ISOLATED:-}" ]; then
    LANTORA_SESSION_ISOLATED=1 exec unshare --mount --net -- "$0" "$compositor" "$@"
fi
if [ -n "${LANTORA_SESSION_ISOLATED:-}" ]; then
    mount -t tmpfs -o mode=1777 tmpfs /tmp/.X11-unix
fi

work=$(mktemp -d /tmp/lantora-wayland.XXXXXX)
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

compositor_pid=
cleanup() {
    [ -z "$compositor_pid" ] || kill "$compositor_pid" 2>/dev/null || true
    if [ "$(id -u)" -eq 0 ]; then
        pkill -KILL -u "$user" 2>/dev/null || true
        for _ in $(seq 50); do pgrep -u "$user" >/dev/null || break; sleep 0.1; done
        userdel "$user" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

session_env=(env -i "PATH=$PATH" "HOME=$work/home" "XDG_RUNTIME_DIR=$work/runtime"
    "LANG=${LANG:-C.UTF-8}" "USER=$user")
session_vars=()
fail() {
    echo "$1:" >&2
    cat "$work/compositor.log" >&2
    exit 1
}
# Waits up to 10 s for `command` to succeed.
wait_for() {
    for _ in $(seq 100); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

# One output the size the X11 tests use, XWayland started with the session.
if [ "$compositor" = sway ]; then
    printf 'output HEADLESS-1 resolution 1280x800\nxwayland enable\n' >"$work/sway.config"
    chmod 644 "$work/sway.config"
    "${as_user[@]}" "${session_env[@]}" WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 \
        WLR_RENDERER=pixman sway --config "$work/sway.config" >"$work/compositor.log" 2>&1 &
    compositor_pid=$!
    swaysock() { ls "$work/runtime"/sway-ipc.*.sock 2>/dev/null | head -n1; }
    has_swaysock() { [ -n "$(swaysock)" ]; }
    wait_for has_swaysock || fail "sway did not start"
    session_vars+=(SWAYSOCK="$(swaysock)")
    xwayland_display() {
        "${as_user[@]}" "${session_env[@]}" "${session_vars[@]}" \
            swaymsg exec "printenv DISPLAY > $work/home/display" >/dev/null || return 1
        sleep 0.1
        [ -s "$work/home/display" ]
    }
    wait_for xwayland_display || fail "XWayland did not start under sway"
    display=$(cat "$work/home/display")
elif [ "$compositor" = mutter ]; then
    # GNOME's compositor wants a session bus; its XWayland wants an authority.
    "${as_user[@]}" "${session_env[@]}" dbus-run-session -- mutter --wayland --headless \
        --virtual-monitor 1280x800 >"$work/compositor.log" 2>&1 &
    compositor_pid=$!
    wait_for grep -q 'Using public X11 display' "$work/compositor.log" ||
        fail "mutter did not start with XWayland"
    display=$(sed -n 's/.*Using public X11 display \(:[0-9]*\).*/\1/p' "$work/compositor.log")
    session_vars+=(XAUTHORITY="$(ls "$work/runtime"/.mutter-Xwaylandauth.* | head -n1)")
else
    "${as_user[@]}" "${session_env[@]}" weston --backend=headless-backend.so --xwayland \
        --width=1280 --height=800 --idle-time=0 >"$work/compositor.log" 2>&1 &
    compositor_pid=$!
    wait_for grep -q 'xserver listening on display' "$work/compositor.log" ||
        fail "weston did not start with XWayland"
    display=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$work/compositor.log")
fi
wayland_display() { (cd "$work/runtime" && ls wayland-* 2>/dev/null | grep -v lock | head -n1); }
has_wayland_display() { [ -n "$(wayland_display)" ]; }
wait_for has_wayland_display || fail "$compositor made no Wayland socket"

status=0
"${as_user[@]}" "${session_env[@]}" "${session_vars[@]}" WAYLAND_DISPLAY="$(wayland_display)" \
    DISPLAY="$display" XDG_SESSION_TYPE=wayland "$@" || status=$?
if [ "$status" -ne 0 ]; then
    echo "--- $compositor's log ---" >&2
    tail -n 40 "$work/compositor.log" >&2
fi
exit "$status"
