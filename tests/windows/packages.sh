#!/usr/bin/env bash
# The Windows packages: the ZIP holds the three programs and the README (CR LF line ends), the
# programs need no DLL beyond the system's, and the NSIS installer, run silently under Wine,
# installs them with a Start-menu entry for each desktop program and inbound firewall rules, and
# an uninstaller that takes everything away again. Wine's netsh knows no firewall: what the installer asks of it is read
# from Wine's trace of the programs it starts, and from the installer's script.
#     packages.sh ZIP INSTALLER OBJDUMP INSTALLER_SCRIPT
set -u
zip=$1
installer=$2
objdump=$3
script=$4
for _file in "$zip" "$installer" "$script"; do
    [ -f "$_file" ] || { echo "FAIL: no such file '$_file' (arguments: ZIP INSTALLER OBJDUMP INSTALLER_SCRIPT; scripts/build-windows.sh makes them)" >&2; exit 1; }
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
$top/wrenset-commission.exe
$top/wrenset.exe
" "the ZIP's files"
unzip -q "$zip" -d "$NETNS_TMP/zip"
# Every line of README.txt ends with CR LF, and the text is the source's.
readme="$NETNS_TMP/zip/$top/README.txt"
expect_eq "$(grep -c $'\r$' "$readme")" "$(wc -l <"$readme")" "README.txt: lines ending with CR LF"
[ "$(tail -c 2 "$readme" | od -An -tx1 | tr -d ' ')" = 0d0a ] || check_failed "README.txt: the last line lacks CR LF"
expect_file <(tr -d '\r' <"$readme") "$(cat "$here/../../packaging/windows/README.txt")"$'\n' "README.txt: its text"
grep -q 'UDP ports 67 (the unit.s request) and 10001' "$readme" || check_failed "README.txt: says nothing of the firewall rules"
# The system's own DLLs, which every Windows since Vista has.
system_dlls="COMCTL32.DLL COMDLG32.DLL GDI32.dll IPHLPAPI.DLL KERNEL32.dll msvcrt.dll ole32.dll OLEAUT32.dll SHELL32.dll USER32.dll WS2_32.dll"
programs=(wrenset.exe wrenset-cli.exe wrenset-commission.exe)
for program in "${programs[@]}"; do
    for dll in $("$objdump" -p "$NETNS_TMP/zip/$top/$program" | sed -n 's/^[[:space:]]*DLL Name: //p'); do
        [[ " $system_dlls " == *" $dll "* ]] || check_failed "$program needs $dll, which is not the system's"
    done
done

wine_prefix "$NETNS_ADMIN"
drive_c="$NETNS_TMP/wine-$NETNS_ADMIN/drive_c"
wine_in() { ip netns exec "$NETNS_ADMIN" env "${WINE_ENV[@]}" timeout 120 wine "$@"; }

# The installer's script: its install section replaces and adds a rule for each program and says
# so, its uninstall section deletes them.
section() { sed -n "/^Section \"$1\"/,/^SectionEnd/p" "$script"; }
for program in "${programs[@]}"; do
    delete="nsExec::ExecToLog 'netsh advfirewall firewall delete rule name=\"Wrenset $program\" dir=in'"
    add="nsExec::ExecToLog 'netsh advfirewall firewall add rule name=\"Wrenset $program\" dir=in action=allow protocol=UDP localport=67,10001 program=\"\$INSTDIR\\$program\" profile=any enable=yes'"
    expect_eq "$(section -Core\ installation | grep -cxF "  $delete")" 1 "install section: deletes the old rule of $program"
    expect_eq "$(section -Core\ installation | grep -cxF "  $add")" 1 "install section: adds the rule of $program"
    expect_eq "$(section Uninstall | grep -cxF "  $delete")" 1 "uninstall section: deletes the rule of $program"
    expect_eq "$(section Uninstall | grep -c 'firewall add')" 0 "uninstall section: adds no rule"
done
expect_eq "$(section -Core\ installation | grep -cxF '  DetailPrint "Windows Defender Firewall: UDP ports 67 and 10001 let in for wrenset-cli.exe, wrenset.exe and wrenset-commission.exe"')" 1 \
    "install section: tells of the firewall rules"

# NSIS: /S installs silently; /D, last and unquoted, names the folder. Wine's trace of the
# programs started shows each command line the installer ran.
ip netns exec "$NETNS_ADMIN" env "${WINE_ENV[@]}" WINEDEBUG=trace+process timeout 120 wine "$installer" /S '/D=C:\Wrenset' \
    >/dev/null 2>"$NETNS_TMP/install.trace"
for file in "${programs[@]}" README.txt Uninstall.exe; do
    [ -f "$drive_c/Wrenset/$file" ] || check_failed "the installer did not install $file"
done
shortcuts=()
for entry in Wrenset "Wrenset Commissioning"; do
    shortcut=$(find "$drive_c" -path '*Start Menu*' -name "$entry.lnk" | head -n 1)
    [ -n "$shortcut" ] || check_failed "no Start-menu entry $entry.lnk"
    shortcuts+=("$shortcut")
done
expect_eq "$(wine_in 'C:\Wrenset\wrenset-cli.exe' --version 2>/dev/null | tr -d '\r')" "Wrenset        Version  2.0" \
    "the installed wrenset-cli.exe --version"
# netsh_runs TRACE: the netsh command lines in a Wine trace of the programs started, one a line.
netsh_runs() { sed -n 's/.*cmdline L"\(netsh advfirewall .*\)"$/\1/p' "$1" | sed 's/\\"/"/g; s/\\\\/\\/g'; }
expect_file <(netsh_runs "$NETNS_TMP/install.trace") 'netsh advfirewall firewall delete rule name="Wrenset wrenset-cli.exe" dir=in
netsh advfirewall firewall add rule name="Wrenset wrenset-cli.exe" dir=in action=allow protocol=UDP localport=67,10001 program="C:\Wrenset\wrenset-cli.exe" profile=any enable=yes
netsh advfirewall firewall delete rule name="Wrenset wrenset.exe" dir=in
netsh advfirewall firewall add rule name="Wrenset wrenset.exe" dir=in action=allow protocol=UDP localport=67,10001 program="C:\Wrenset\wrenset.exe" profile=any enable=yes
netsh advfirewall firewall delete rule name="Wrenset wrenset-commission.exe" dir=in
netsh advfirewall firewall add rule name="Wrenset wrenset-commission.exe" dir=in action=allow protocol=UDP localport=67,10001 program="C:\Wrenset\wrenset-commission.exe" profile=any enable=yes
' "the firewall rules the installer asked netsh for"

# The uninstaller copies itself away and runs from there, so its end is awaited by its effect:
# the folder and the Start-menu entry gone.
ip netns exec "$NETNS_ADMIN" env "${WINE_ENV[@]}" WINEDEBUG=trace+process timeout 120 wine 'C:\Wrenset\Uninstall.exe' /S \
    >/dev/null 2>"$NETNS_TMP/uninstall.trace"
shortcuts_left() {
    local shortcut
    for shortcut in "${shortcuts[@]}"; do
        [ -z "$shortcut" ] || [ ! -e "$shortcut" ] || return 0
    done
    return 1
}
for _ in $(seq 150); do
    [ -e "$drive_c/Wrenset" ] || shortcuts_left || break
    sleep 0.2
done
for file in "${programs[@]}" README.txt; do
    [ ! -e "$drive_c/Wrenset/$file" ] || check_failed "the uninstaller left $file"
done
shortcuts_left && check_failed "the uninstaller left a Start-menu entry"
expect_file <(netsh_runs "$NETNS_TMP/uninstall.trace") 'netsh advfirewall firewall delete rule name="Wrenset wrenset-cli.exe" dir=in
netsh advfirewall firewall delete rule name="Wrenset wrenset.exe" dir=in
netsh advfirewall firewall delete rule name="Wrenset wrenset-commission.exe" dir=in
' "the firewall rules the uninstaller asked netsh to delete"
finish
