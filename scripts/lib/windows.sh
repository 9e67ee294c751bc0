# Shared by scripts/build-windows and scripts/test-windows: Qt for Windows,
# the cross build into build-win/, and the runnable folder with its zip.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

LANTORA_WIN_BUILD=${LANTORA_WIN_BUILD:-$LANTORA_ROOT/build-win}
LANTORA_DIST=$LANTORA_ROOT/dist
LANTORA_MINGW_CXX=x86_64-w64-mingw32-g++-posix

# Sets LANTORA_QT to the Qt for Windows folder that $LANTORA_QT_MINGW names;
# without one, says how to build it and stops.
lantora_qt_mingw() {
    local qt=${LANTORA_QT_MINGW:-}
    if [ -z "$qt" ] || [ ! -f "$qt/lib/cmake/Qt6/qt.toolchain.cmake" ]; then
        cat >&2 <<EOT
${qt:+$qt holds no Qt for Windows. }Set LANTORA_QT_MINGW to a Qt 6.4 for 64-bit Windows
built with Debian's mingw-w64 -posix compilers. The shared toolchains folder
has one (qt6-mingw-6.4.2) and the script that builds it anywhere:
    build-qt6-mingw.sh PREFIX      (about an hour on two cores; see BUILD.md)
then run:
    LANTORA_QT_MINGW=PREFIX $0
EOT
        exit 1
    fi
    LANTORA_QT=$(cd "$qt" && pwd)
}

# lantora_build_windows [CMAKE-ARGUMENT...]
lantora_build_windows() {
    cmake -S "$LANTORA_ROOT" -B "$LANTORA_WIN_BUILD" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$LANTORA_QT/lib/cmake/Qt6/qt.toolchain.cmake" \
        -DCMAKE_BUILD_TYPE=Release "$@"
    cmake --build "$LANTORA_WIN_BUILD"
}

# dist/lantora-win64/: the program with everything it needs beside it, and
# dist/lantora-win64.zip of that folder.
lantora_windows_dist() {
    local dist=$LANTORA_DIST/lantora-win64 name
    rm -rf "$dist" "$dist.zip"
    mkdir -p "$dist/platforms" "$dist/styles"
    x86_64-w64-mingw32-strip -o "$dist/lantora.exe" "$LANTORA_WIN_BUILD/lantora.exe"
    for name in Core Gui Widgets Network; do
        cp "$LANTORA_QT/bin/Qt6$name.dll" "$dist/"
    done
    cp "$LANTORA_QT/plugins/platforms/qwindows.dll" "$dist/platforms/"
    cp "$LANTORA_QT/plugins/styles/qwindowsvistastyle.dll" "$dist/styles/"
    for name in libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do
        cp "$(realpath "$("$LANTORA_MINGW_CXX" -print-file-name="$name")")" "$dist/"
    done
    (cd "$LANTORA_DIST" && zip -q -r -9 lantora-win64.zip lantora-win64)
    echo "Windows program: $dist (zip: $dist.zip)"
}
