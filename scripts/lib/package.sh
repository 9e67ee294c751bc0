# Shared by scripts/package and the package tests: the Debian package made from
# a build folder, and the Windows installer made from the Windows program's
# folder.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

LANTORA_PACKAGING=$LANTORA_ROOT/packaging

# The project's version, as CMake has it.
lantora_version() {
    sed -n 's/^project(Lantora VERSION \([0-9.]*\).*/\1/p' "$LANTORA_ROOT/CMakeLists.txt"
}

# lantora_make_deb BUILD-FOLDER OUT-FOLDER: OUT-FOLDER/lantora_<version>_<arch>.deb
# from the program built in BUILD-FOLDER; prints the package's path.
lantora_make_deb() {
    local build=$1 out=$2 version arch work root doc depends module
    version=$(lantora_version)
    arch=$(dpkg --print-architecture)
    work=$(mktemp -d)
    root=$work/root
    doc=$root/usr/share/doc/lantora

    # Everything a user ever gets is owned by root and readable by all.
    (umask 022
        DESTDIR=$root cmake --install "$build" --prefix /usr --strip >/dev/null
        mkdir -p "$doc" "$root/usr/share/man/man1"
        gzip -9n <"$LANTORA_ROOT/README.md" >"$doc/README.md.gz"
        cp "$LANTORA_PACKAGING/debian/copyright" "$doc/copyright"
        lantora_changelog "$version" | gzip -9n >"$doc/changelog.gz"
        # The man page is the program's own help, with the files and exit codes.
        PATH=$root/usr/bin:$PATH help2man --no-info --section=1 \
            --include="$LANTORA_PACKAGING/debian/lantora.1.include" lantora |
            gzip -9n >"$root/usr/share/man/man1/lantora.1.gz"
    )
    chmod -R u=rwX,go=rX "$root"

    # The libraries the program and its modules link, as the system's packages name them.
    mkdir -p "$work/debian"
    printf 'Source: lantora\n\nPackage: lantora\nArchitecture: any\n' >"$work/debian/control"
    local objects=(-e"$root/usr/bin/lantora")
    for module in "$root"/usr/lib/lantora/*.so; do objects+=(-e"$module"); done
    depends=$(cd "$work" && dpkg-shlibdeps -O "${objects[@]}" 2>/dev/null |
        sed -n 's/^shlibs:Depends=//p')

    mkdir -p "$root/DEBIAN"
    sed -e '/^#/d' -e "s/@VERSION@/$version/" -e "s/@ARCH@/$arch/" -e "s/@DEPENDS@/$depends/" \
        -e "s/@SIZE@/$(du -sk --exclude=DEBIAN "$root" | cut -f1)/" \
        "$LANTORA_PACKAGING/debian/control.in" >"$root/DEBIAN/control"
    (cd "$root" && find usr -type f -exec md5sum {} + | sort -k2) >"$root/DEBIAN/md5sums"
    chmod 0644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"

    mkdir -p "$out"
    dpkg-deb --root-owner-group -Zxz --build "$root" "$out/lantora_${version}_$arch.deb" >/dev/null
    rm -rf "$work"
    echo "$out/lantora_${version}_$arch.deb"
}

# A native package's changelog: the one entry of this version.
lantora_changelog() {
    cat <<EOT
lantora ($1) stable; urgency=medium

  * Lantora $1.

 -- Pelmora <support@pelmora.example>  $(date -R -d "@${SOURCE_DATE_EPOCH:-$(git -C "$LANTORA_ROOT" log -1 --format=%ct 2>/dev/null || date +%s)}")
EOT
}

# lantora_make_installer PROGRAM-FOLDER OUT-FOLDER: OUT-FOLDER/lantora-<version>-setup.exe
# holding PROGRAM-FOLDER (dist/lantora-win64); prints the installer's path.
lantora_make_installer() {
    local program=$1 out=$2 version work file dir
    version=$(lantora_version)
    work=$(mktemp -d)
    # The uninstaller deletes exactly what was installed, deepest folders first.
    (cd "$program" && find . -type f | sed 's|^\./||' | sort) | while read -r file; do
        dir=$(dirname "$file")
        [ "$dir" = . ] && dir= || dir=\\${dir//\//\\}
        printf 'SetOutPath "$INSTDIR%s"\nFile "%s"\n' "$dir" "$program/$file" >>"$work/files.nsh"
        printf 'Delete "$INSTDIR\\%s"\n' "${file//\//\\}" >>"$work/unfiles.nsh"
    done
    (cd "$program" && find . -mindepth 1 -type d | sed 's|^\./||' | sort -r) | while read -r dir; do
        printf 'RMDir "$INSTDIR\\%s"\n' "${dir//\//\\}" >>"$work/unfiles.nsh"
    done
    mkdir -p "$out"
    makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DICON="$LANTORA_ROOT/resources/lantora.ico" \
        -DFILES="$work/files.nsh" -DUNFILES="$work/unfiles.nsh" \
        -DOUTFILE="$(realpath "$out")/lantora-$version-setup.exe" \
        "$LANTORA_PACKAGING/windows/lantora.nsi" >&2
    rm -rf "$work"
    echo "$out/lantora-$version-setup.exe"
}
