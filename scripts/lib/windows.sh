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

# Wine takes its code page and the encoding of file names from the locale it
# runs in: the tests run it in Japanese (code page 932), which needs the
# ja_JP.UTF-8 locale. Made when missing; without it the tests cannot run.
lantora_japanese_locale() {
    locale -a | grep -qix 'ja_JP.utf8' && return 0
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" localedef -i ja_JP -f UTF-8 ja_JP.UTF-8 || true
    if ! locale -a | grep -qix 'ja_JP.utf8'; then
        echo "The ja_JP.UTF-8 locale cannot be made (localedef); the Windows tests need it." >&2
        exit 1
    fi
}

# lantora_build_windows [CMAKE-ARGUMENT...]
lantora_build_windows() {
    cmake -S "$LANTORA_ROOT" -B "$LANTORA_WIN_BUILD" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$LANTORA_QT/lib/cmake/Qt6/qt.toolchain.cmake" \
        -DCMAKE_BUILD_TYPE=Release "$@"
    cmake --build "$LANTORA_WIN_BUILD"
}

# dist/lantora-win64/: the program with everything it needs beside it, and
# dist/lantora-win64.zip of that folder. Every binary is stripped: the
# compiler's runtime comes with its debugging symbols, ten times its size.
lantora_windows_dist() {
    local dist=$LANTORA_DIST/lantora-win64 name
    rm -rf "$dist" "$dist.zip"
    mkdir -p "$dist/platforms" "$dist/styles" "$dist/translations" "$dist/licenses"
    local strip=(x86_64-w64-mingw32-strip --strip-unneeded)
    "${strip[@]}" -o "$dist/lantora.exe" "$LANTORA_WIN_BUILD/lantora.exe"
    for name in Core Gui Widgets Network; do
        "${strip[@]}" -o "$dist/Qt6$name.dll" "$LANTORA_QT/bin/Qt6$name.dll"
    done
    "${strip[@]}" -o "$dist/platforms/qwindows.dll" "$LANTORA_QT/plugins/platforms/qwindows.dll"
    "${strip[@]}" -o "$dist/styles/qwindowsvistastyle.dll" \
        "$LANTORA_QT/plugins/styles/qwindowsvistastyle.dll"
    for name in libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do
        "${strip[@]}" -o "$dist/$name" "$(realpath "$("$LANTORA_MINGW_CXX" -print-file-name="$name")")"
    done
    # Qt's own dialog texts in Japanese, where the program looks for them; the
    # .qm files are the same on every system, so Debian's (of the same Qt) serve.
    cp /usr/share/qt6/translations/qtbase_ja.qm "$dist/translations/"
    # The licences of what the folder carries: Qt under the LGPL (whose terms
    # build on the GPL's), the compiler's runtime under the GPL with the GCC
    # runtime library exception, winpthreads under its own permissive terms.
    cp /usr/share/common-licenses/LGPL-3 "$dist/licenses/Qt-LGPL-3.txt"
    cp /usr/share/common-licenses/GPL-3 "$dist/licenses/GPL-3.txt"
    cp /usr/share/doc/qt6-base-dev/copyright "$dist/licenses/Qt-copyright.txt"
    cp /usr/share/doc/gcc-mingw-w64-base/copyright "$dist/licenses/GCC-runtime-copyright.txt"
    cp /usr/share/doc/mingw-w64-common/copyright "$dist/licenses/mingw-w64-copyright.txt"
    # Written where Windows' Notepad reads them as they are.
    sed -i 's/$/\r/' "$dist"/licenses/*.txt
    (cd "$LANTORA_DIST" && zip -q -r -9 lantora-win64.zip lantora-win64)
    echo "Windows program: $dist (zip: $dist.zip)"
}
