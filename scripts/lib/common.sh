# Shared by scripts/run and scripts/test: install what is missing, then build.

LANTORA_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
LANTORA_BUILD=${LANTORA_BUILD:-$LANTORA_ROOT/build}

# Debian 12 packages for building, testing and running.
LANTORA_PACKAGES=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6
    libglib2.0-dev liblnk-dev libbfio-dev
    libxcb1-dev libxcb-ewmh-dev libxcb-res0-dev libxcb-screensaver0-dev libxcb-dpms0-dev
    libxcb-xinput-dev
    xvfb xauth openbox x11-apps x11-utils x11-xserver-utils xdotool bc dbus-daemon
    fonts-noto-cjk fonts-symbola qt6-translations-l10n tzdata
    libc-l10n systemd
    dpkg-dev lintian help2man man-db
    libmosquitto-dev mosquitto mosquitto-clients openssl
    sway weston mutter xwayland qt6-wayland libwayland-dev libwayland-bin wayland-protocols
    foot grim swayidle procps
)

# What the Windows program needs besides: the mingw-w64 cross compilers (the
# -posix ones, for std::thread), windres, Wine to run the tests, zip and NSIS for the
# packages, with Qt's Japanese texts and the licence texts it carries; the
# Japanese locale that Wine runs in. Qt for Windows itself comes from
# $LANTORA_QT_MINGW.
LANTORA_WINDOWS_PACKAGES=(
    cmake ninja-build qt6-base-dev qt6-base-dev-tools
    g++-mingw-w64-x86-64-posix mingw-w64-tools binutils-mingw-w64-x86-64
    wine wine64 xvfb xauth x11-utils xdotool fonts-noto-cjk zip unzip nsis
    qt6-translations-l10n gcc-mingw-w64-base mingw-w64-common locales
)

# lantora_install_missing [PACKAGE...]: the given packages, LANTORA_PACKAGES by default.
lantora_install_missing() {
    local wanted=("$@") missing=() pkg
    [ $# -gt 0 ] || wanted=("${LANTORA_PACKAGES[@]}")
    for pkg in "${wanted[@]}"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    echo "Installing: ${missing[*]}"
    "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 update -q
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -q \
        --no-install-recommends "${missing[@]}"
}

# lantora_build [CMAKE-ARGUMENT...] [--target TARGET...]: everything, or only
# the targets named.
lantora_build() {
    local configure=() targets=()
    while [ $# -gt 0 ]; do
        if [ "$1" = --target ]; then
            targets+=(--target "$2")
            shift 2
        else
            configure+=("$1")
            shift
        fi
    done
    cmake -S "$LANTORA_ROOT" -B "$LANTORA_BUILD" -G Ninja "${configure[@]}"
    cmake --build "$LANTORA_BUILD" "${targets[@]}"
}
