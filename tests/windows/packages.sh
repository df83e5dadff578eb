#!/usr/bin/env bash
# The Windows packages: the ZIP holds the two programs and the README, the programs need no DLL
# beyond the system's, and the NSIS installer, run silently under Wine, installs them with a
# Start-menu entry and an uninstaller that takes everything away again.
#     packages.sh ZIP INSTALLER OBJDUMP
set -u
zip=$1
installer=$2
objdump=$3
for _file in "$zip" "$installer"; do
    [ -f "$_file" ] || { echo "FAIL: no such file '$_file' (arguments: ZIP INSTALLER OBJDUMP; scripts/build-windows.sh makes them)" >&2; exit 1; }
done
here=$(dirname "$0")
source "$here/../netns/netns.sh"
source "$here/../netns/checks.sh"

netns_require wine wineserver unzip "$objdump"
netns_setup none
source "$here/wine_lib.sh"
wine_require

top=$(basename "$zip" .zip)
expect_file <(unzip -Z1 "$zip" | grep -v '/$' | sort) "$top/README.txt
$top/wrenset-cli.exe
$top/wrenset.exe
" "the ZIP's files"
unzip -q "$zip" -d "$NETNS_TMP/zip"
# The system's own DLLs, which every Windows since Vista has.
system_dlls="GDI32.dll IPHLPAPI.DLL KERNEL32.dll msvcrt.dll USER32.dll WS2_32.dll"
for program in wrenset.exe wrenset-cli.exe; do
    for dll in $("$objdump" -p "$NETNS_TMP/zip/$top/$program" | sed -n 's/^[[:space:]]*DLL Name: //p'); do
        [[ " $system_dlls " == *" $dll "* ]] || check_failed "$program needs $dll, which is not the system's"
    done
done

wine_prefix "$NETNS_ADMIN"
drive_c="$NETNS_TMP/wine-$NETNS_ADMIN/drive_c"
wine_in() { ip netns exec "$NETNS_ADMIN" env "${WINE_ENV[@]}" timeout 120 wine "$@"; }

# NSIS: /S installs silently; /D, last and unquoted, names the folder.
wine_in "$installer" /S '/D=C:\Wrenset' >/dev/null 2>&1
for file in wrenset.exe wrenset-cli.exe README.txt Uninstall.exe; do
    [ -f "$drive_c/Wrenset/$file" ] || check_failed "the installer did not install $file"
done
shortcut=$(find "$drive_c" -path '*Start Menu*' -name 'Wrenset.lnk' | head -n 1)
[ -n "$shortcut" ] || check_failed "no Start-menu entry Wrenset.lnk"
expect_eq "$(wine_in 'C:\Wrenset\wrenset-cli.exe' --version 2>/dev/null | tr -d '\r')" "Wrenset        Version  2.0" \
    "the installed wrenset-cli.exe --version"

# The uninstaller copies itself away and runs from there, so its end is awaited by its effect:
# the folder and the Start-menu entry gone.
wine_in 'C:\Wrenset\Uninstall.exe' /S >/dev/null 2>&1
for _ in $(seq 150); do
    [ -e "$drive_c/Wrenset" ] || { [ -n "$shortcut" ] && [ -e "$shortcut" ]; } || break
    sleep 0.2
done
for file in wrenset.exe wrenset-cli.exe README.txt; do
    [ ! -e "$drive_c/Wrenset/$file" ] || check_failed "the uninstaller left $file"
done
[ -z "$shortcut" ] || [ ! -e "$shortcut" ] || check_failed "the uninstaller left the Start-menu entry"
finish
