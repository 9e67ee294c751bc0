#!/usr/bin/env bash
# verify_deb.sh BUILD-FOLDER: makes the Debian package from the program built
# there and checks it as a user's machine would meet it: lintian finds no
# error, the files are where the system looks for them, and the program and
# its man page work from the unpacked package.
set -euo pipefail
source "$(dirname "$0")/../../scripts/lib/package.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "verify_deb: $*" >&2; exit 1; }

deb=$(lantora_make_deb "$1" "$work")
echo "made $deb"

# Lintian warns that it runs as root, which CI does; its tags are what counts.
lintian --fail-on error "$deb" >"$work/lintian.txt" 2>&1 || { cat "$work/lintian.txt"; fail "lintian reports an error"; }
grep -v 'root privileges' "$work/lintian.txt" || true

listing=$(dpkg-deb -c "$deb" | awk '{print $6}')
for file in ./usr/bin/lantora ./usr/share/applications/lantora.desktop \
    ./usr/share/icons/hicolor/scalable/apps/lantora.svg \
    ./usr/lib/lantora/lantora-desktop.so ./usr/lib/lantora/lantora-fleet.so ./usr/lib/lantora/lantora-input.so \
    ./usr/lib/systemd/user/lantora.service ./usr/share/man/man1/lantora.1.gz \
    ./usr/share/doc/lantora/copyright ./usr/share/doc/lantora/README.md.gz; do
    grep -qxF "$file" <<<"$listing" || fail "the package lacks $file"
done
dpkg-deb -f "$deb" Depends | grep -q 'qt6-translations-l10n' || fail "no dependency on Qt's translations"
dpkg-deb -f "$deb" Depends | grep -q 'libqt6widgets6' || fail "the libraries' dependencies are missing"
for library in liblnk1 libmosquitto1 libxcb-xinput0; do
    dpkg-deb -f "$deb" Depends | grep -q "$library" || fail "the modules' $library is not among the dependencies"
done

dpkg-deb -x "$deb" "$work/root"
"$work/root/usr/bin/lantora" --version | grep -qx "Lantora $(lantora_version)" || fail "--version"
"$work/root/usr/bin/lantora" --help | grep -q -- '--status' || fail "--help"
readelf -d "$work/root/usr/bin/lantora" | grep -q 'R.*PATH' && fail "the program keeps the build's run path"
page=$(MANWIDTH=80 man -P cat -l "$work/root/usr/share/man/man1/lantora.1.gz" 2>&1)
for section in NAME SYNOPSIS DESCRIPTION FILES 'EXIT STATUS'; do
    grep -q "^$section" <<<"$page" || fail "the man page has no $section section"
done
grep -q -- '--skip' <<<"$page" || fail "the man page lacks the options"
echo "the package installs the program, its menu entry, unit, man page and documents"
