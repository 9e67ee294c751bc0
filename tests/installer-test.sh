#!/usr/bin/env bash
# installer-test.sh SETUP.EXE: installs Lantora silently into a fresh Wine
# prefix, for the current user and then for all users, runs the installed
# program, and uninstalls it silently: the program, its shortcut and its
# uninstall entry go, the user's settings and run log stay. Needs $DISPLAY.
set -euo pipefail

setup=$(realpath "$1")
work=$(mktemp -d)
trap 'WINEPREFIX=$work/prefix wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
export WINEPREFIX=$work/prefix WINEARCH=win64 WINEDEBUG=-all
# No Mono or Gecko, and no menu entries on this machine for the prefix's links.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
wineboot -i >/dev/null 2>&1
wineserver -w

fail() { echo "installer-test: $*" >&2; exit 1; }
unix_path() { winepath -u "$(wine cmd /c echo "$1" 2>/dev/null | tr -d '\r')" 2>/dev/null; }
uninstall_key='HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Uninstall\Lantora'
machine_key='HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\Lantora'

# check_install FOLDER LINK KEY: the program runs from FOLDER, the Start-menu
# LINK and the uninstall KEY exist.
check_install() {
    local folder=$1 link=$2 key=$3 version
    [ -f "$folder/lantora.exe" ] || fail "no lantora.exe in $folder"
    [ -f "$folder/uninstall.exe" ] || fail "no uninstall.exe in $folder"
    [ -f "$link" ] || fail "no Start-menu link $link"
    wine reg query "$key" /v QuietUninstallString >/dev/null 2>&1 || fail "no uninstall entry $key"
    version=$(timeout 60 wine "$folder/lantora.exe" --version 2>/dev/null | tr -d '\r') || true
    [[ $version == "Lantora "* ]] || fail "the installed lantora.exe --version printed '$version'"
    echo "installed into $folder: $version"
}

# uninstall FOLDER LINK KEY: the silent uninstaller leaves FOLDER with only
# what the user made in it.
uninstall() {
    local folder=$1 link=$2 key=$3 left
    wine "$folder/uninstall.exe" /S
    # The uninstaller runs on from a copy of itself; wait for it to finish.
    for _ in $(seq 120); do [ -e "$folder/uninstall.exe" ] || break; sleep 0.5; done
    wineserver -w
    [ ! -e "$folder/uninstall.exe" ] || fail "the uninstaller did not finish"
    [ ! -e "$link" ] || fail "the Start-menu link stayed"
    ! wine reg query "$key" >/dev/null 2>&1 || fail "the uninstall entry stayed"
    left=$(if [ -d "$folder" ]; then cd "$folder" && find . -type f | sort; fi)
    [ "$left" = "$(printf '%s' "${4:-}")" ] || fail "left in $folder: ${left:-nothing}, expected ${4:-nothing}"
}

appdata=$(unix_path '%APPDATA%')
localappdata=$(unix_path '%LOCALAPPDATA%')

# For the current user: no rights needed, settings beside the program kept.
wine "$setup" /S /CurrentUser
wineserver -w
folder=$localappdata/Programs/Lantora
link="$appdata/Microsoft/Windows/Start Menu/Programs/Lantora.lnk"
check_install "$folder" "$link" "$uninstall_key"
mkdir -p "$folder/config" "$appdata/Pelmora/Lantora" "$localappdata/Pelmora/Lantora"
echo '[WBCondition]' >"$folder/config/lantora.ini"
echo '[WBCondition]' >"$appdata/Pelmora/Lantora/lantora.ini"
echo 'run' >"$localappdata/Pelmora/Lantora/run.log"
uninstall "$folder" "$link" "$uninstall_key" "./config/lantora.ini"
[ -f "$appdata/Pelmora/Lantora/lantora.ini" ] || fail "the user's settings went"
[ -f "$localappdata/Pelmora/Lantora/run.log" ] || fail "the run log went"
echo "uninstalled for the current user; the settings and the run log stayed"

# Elevated (as Wine runs every program): for all users, into Program Files.
wine "$setup" /S
wineserver -w
folder=$(unix_path '%ProgramW6432%')/Lantora
link="$(unix_path '%ProgramData%')/Microsoft/Windows/Start Menu/Programs/Lantora.lnk"
check_install "$folder" "$link" "$machine_key"
uninstall "$folder" "$link" "$machine_key"
echo "uninstalled for all users"
