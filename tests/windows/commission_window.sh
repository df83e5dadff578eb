#!/usr/bin/env bash
# wrenset-commission.exe under Wine on a display of its own, driven by the keyboard as a person
# would, in one Wine prefix inside the admin namespace of a pair: --help and a usage fault; a units
# file of three units opened through File > Open Units shows them in the Units list and counts them
# in the status bar, and Unit > Add suggests the next free address; started with that file and
# --serve, it serves three real clients on the unit side (busybox udhcpc and ISC dhclient by DHCP,
# dhcpcd by BOOTP), verified through net-snmp's agent: each row says active, the status bar counts
# them, an unlisted client heard is added from the Heard list and served too, File > Export Report
# writes the report that says so, and Serve > Stop frees port 67 at once; started with a faulty
# units file (named beyond ASCII) and --serve, it shows the faults by line in a list that scrolls
# and serves nothing. The lists, status bar and fields are read by the test's Win32 helper, since
# xdotool sees only titles.
#     commission_window.sh COMMISSION_EXE WINDOW_TEXTS_EXE
set -u
COMMISSION_EXE=$1
WINDOW_TEXTS_EXE=$2
for _file in "$COMMISSION_EXE" "$WINDOW_TEXTS_EXE"; do
    [ -f "$_file" ] || { echo "FAIL: no such file '$_file' (arguments: COMMISSION_EXE WINDOW_TEXTS_EXE)" >&2; exit 1; }
done
here=$(dirname "$0")
source "$here/../netns/netns.sh"
source "$here/../netns/checks.sh"
source "$here/../netns/snmpd_unit.sh"
source "$here/../netns/dhcp_client_units.sh"

TITLE="Wrenset Commissioning"
mask=255.255.255.0
gateway=192.0.2.254
# The first name is not ASCII: the list, the unit dialog and the file keep it as it is.
names=("Pumpe Süd" "unit 1" "unit 2")
hws=(02:00:00:00:00:41 02:00:00:00:00:42 02:00:00:00:00:43)
ips=(192.0.2.41 192.0.2.42 192.0.2.43)

netns_require wine wineserver Xvfb xdotool ss snmpd busybox dhclient dhcpcd
netns_setup unit
source "$here/wine_lib.sh"
wine_require

wine_display 1280x1024x24

wine_prefix "$NETNS_ADMIN"
# Arguments are handed to the program in UTF-16 from the locale's encoding.
WINE_ENV+=(LANG=C.UTF-8)
# With no window manager on the display, Wine draws the windows' frames itself, as Windows does.
wine_run reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f >/dev/null 2>&1

# A path of this file system as the program names it: drive Z: is the root.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

# await_texts WHAT EXPECTED ARGS...: `wine_window_texts ARGS` prints EXPECTED within 20 s.
await_texts() {
    local what=$1 expected=$2 shown=
    shift 2
    for _ in $(seq 100); do
        shown=$(wine_window_texts "$@")
        [ "$shown" = "$expected" ] && return 0
        sleep 0.2
    done
    expect_file <(printf '%s\n' "$shown") "$expected"$'\n' "$what"
}

key() { xdotool key --delay 80 "$@"; }

port67_bound() {
    [ -n "$(ip netns exec "$NETNS_ADMIN" ss -H -uan 'sport = :67')" ]
}

start_commission() {
    netns_start 180 "$NETNS_ADMIN" env "${WINE_ENV[@]}" DISPLAY="$DISPLAY" wine "$COMMISSION_EXE" "$@" \
        >"$NETNS_TMP/commission.out" 2>"$NETNS_TMP/commission.err"
    GUI_PID=$NETNS_PID
}

exit_from_menu() {
    key alt+f x
    local status=0
    netns_wait "$GUI_PID" 20 || status=$?
    expect_eq "$status" 0 "exit status after File > Exit ($1)"
}

# --help and a usage fault need no window: the help on standard output, without the Linux
# build's group; the fault on standard error, with status 2.
help=$(wine_run "$COMMISSION_EXE" --help 2>/dev/null | tr -d '\r')
grep -q '^Usage: wrenset-commission \[--units FILE\] \[--interface IFACE\]' <<<"$help" ||
    check_failed "--help: no usage line: $help"
grep -q 'group wrenset' <<<"$help" && check_failed "--help speaks of the group wrenset, which Windows has not"
status=0
wine_run "$COMMISSION_EXE" --verify sometimes >/dev/null 2>"$NETNS_TMP/usage.err" || status=$?
expect_eq "$status" 2 "exit status of a usage fault"
grep -qxF "See 'wrenset-commission --help'." <(tr -d '\r' <"$NETNS_TMP/usage.err") ||
    check_failed "a usage fault: no hint at --help: $(cat "$NETNS_TMP/usage.err")"

{
    echo "name,hw,ip,mask,gateway"
    for i in 0 1 2; do
        echo "${names[i]},${hws[i]},${ips[i]},$mask,$gateway"
    done
} >"$NETNS_TMP/units.csv"
units=$(windows_path "$NETNS_TMP/units.csv")

# With no units file, it says so; File > Open Units opens the system's dialog, where the file's
# path is typed. A row each, the settings as the file has them; nothing served yet.
start_commission
wine_wait_window "^$TITLE\$" >/dev/null || netns_fail "no main window titled $TITLE: $(cat "$NETNS_TMP/commission.err")"
await_texts "the status bar with no units" "No units: open a units file or add a unit" status "$TITLE"
key alt+f o
wine_wait_window '^Open$' >/dev/null || netns_fail "File > Open Units opened no file dialog"
xdotool type --delay 20 -- "$units"
key Return
expected_rows=
for i in 0 1 2; do
    expected_rows+="1|${names[i]}|${hws[i]^^}|${ips[i]}|$mask|$gateway|||||"$'\n'
done
await_texts "the Units list" "${expected_rows%$'\n'}" lists "$TITLE"
await_texts "the status bar" "3 units from $units; not serving" status "$TITLE"
port67_bound && check_failed "UDP port 67 is held before serving started"

# Enter on the first row opens it in the unit dialog, its name as the file has it; OK keeps it.
key Home Return
wine_wait_window '^Unit$' >/dev/null || check_failed "Enter on a unit opened no unit dialog"
await_texts "the fields of the first unit" "${names[0]}"$'\n'"${hws[0]}"$'\n'"${ips[0]}"$'\n'"$mask"$'\n'"$gateway" fields Unit
key Return
for _ in $(seq 50); do xdotool search --onlyvisible --name '^Unit$' >/dev/null 2>&1 || break; sleep 0.1; done
await_texts "the Units list after OK" "${expected_rows%$'\n'}" lists "$TITLE"

# Unit > Add: the dialog suggests the next free address, with the list's mask and gateway. It and
# Serve > Settings close on Escape.
key alt+u a
wine_wait_window '^Unit$' >/dev/null || check_failed "Unit > Add opened no dialog"
await_texts "the fields of Unit > Add" $'\n\n192.0.2.44\n'"$mask"$'\n'"$gateway" fields Unit
key Escape
for _ in $(seq 50); do xdotool search --onlyvisible --name '^Unit$' >/dev/null 2>&1 || break; sleep 0.1; done
key alt+s s
wine_wait_window '^Serve$' >/dev/null || check_failed "Serve > Settings opened no dialog"
key Escape
for _ in $(seq 50); do xdotool search --onlyvisible --name '^Serve$' >/dev/null 2>&1 || break; sleep 0.1; done
exit_from_menu "three units"

# Serving, in the same prefix: started with the units file, --interface and --serve, it serves
# three real clients on the unit side (busybox udhcpc and ISC dhclient by DHCP, dhcpcd by BOOTP),
# each on a device of its own, and verifies each through net-snmp's agent at its address: each
# row says active, the status bar counts them, and File > Export Report writes the report, which
# says so too. Serve > Stop frees port 67 at once.
clients=(udhcpc dhclient dhcpcd-bootp)

# Each client on a device of its own, which answers ARP for its own address only. Its script
# writes down what it was told; the test then gives the device that address, as the client's own
# script would, and starts an agent there.
declare -A device_of
start_client() {
    local client=$1 hw=$2
    netns_unit_device "$hw"
    device_of[$client]=$NETNS_DEVICE
    client_unit_start "$client" "$hw" 90 "$(client_unit_recorder "$NETNS_TMP/told-$client")" "$NETNS_DEVICE"
}

take_address() {
    local client=$1 ip=$2
    netns_await_text "$NETNS_TMP/told-$client" "ip=$ip " 60 ||
        netns_fail "$client never took $ip: $(cat "$NETNS_TMP/clients/$client.log" "$NETNS_TMP/told-$client" 2>/dev/null)"
    ip -n "$NETNS_UNIT" addr replace "$ip/24" dev "${device_of[$client]}"
    snmpd_unit_start 120 "$ip" public "snmpd-$client" ||
        netns_fail "snmpd did not start at $ip: $(cat "$NETNS_TMP/snmpd-$client/snmpd.out")"
}

start_commission --units "$units" --interface "$NETNS_ADMIN_IF" --verify snmp --serve
wine_wait_window "^$TITLE\$" >/dev/null || netns_fail "no main window titled $TITLE when serving"
wine_await_socket "$NETNS_ADMIN" 67 30 || netns_fail "it never bound UDP port 67: $(cat "$NETNS_TMP/commission.err")"
for i in 0 1 2; do
    start_client "${clients[i]}" "${hws[i]}"
done
for i in 0 1 2; do
    take_address "${clients[i]}" "${ips[i]}"
done
# The rows' state and the status bar, as they stand once every unit answered its probe.
for _ in $(seq 300); do
    [ "$(wine_window_texts lists "$TITLE" | grep -c '^1|.*|active|')" -eq 3 ] && break
    sleep 0.2
done
rows=$(wine_window_texts lists "$TITLE" | grep '^1|')
for i in 0 1 2; do
    grep -qE "^1\|${names[i]}\|${hws[i]^^}\|${ips[i]}\|$mask\|$gateway\|(DHCP|BOOTP)\|active\|" <<<"$rows" ||
        check_failed "the row of ${names[i]} does not say active: $rows"
done
await_texts "the status bar while serving" "Serving on $NETNS_ADMIN_IF: 3 of 3 configured, 3 active" status "$TITLE"

key alt+f e
wine_wait_window '^Save As$' >/dev/null || netns_fail "File > Export Report opened no file dialog"
xdotool type --delay 20 -- "$(windows_path "$NETNS_TMP/report.csv")"
key Return
for _ in $(seq 100); do [ -s "$NETNS_TMP/report.csv" ] && break; sleep 0.1; done
for i in 0 1 2; do
    grep -qiE "^${hws[i]},${ips[i]},$mask,$gateway,[^,]*,(DHCP|BOOTP),[^,]*,[^,]*,active," "$NETNS_TMP/report.csv" ||
        check_failed "the report has no row saying ${hws[i]} at ${ips[i]} is active: $(cat "$NETNS_TMP/report.csv" 2>/dev/null)"
done
# An unlisted client is heard and added from the Heard list: Tab goes on from Units to Heard, End
# selects its last row (the newest), and Enter opens the unit dialog with the host name it sent as
# the name, the hardware address and the next free address filled in; once added, it is served
# and verified too.
added_client=dhcpcd-dhcp added_hw=02:00:00:00:00:44 added_ip=192.0.2.44
start_client "$added_client" "$added_hw"
for _ in $(seq 200); do wine_window_texts lists "$TITLE" | grep -q "^2|${added_hw^^}|" && break; sleep 0.2; done
wine_window_texts lists "$TITLE" | grep -q "^2|${added_hw^^}|" || netns_fail "the unlisted client was never heard: $(wine_window_texts lists "$TITLE")"
key Tab End Return
wine_wait_window '^Unit$' >/dev/null || netns_fail "Enter on the heard request opened no unit dialog"
added_name=$(client_unit_host_name "$added_client")
await_texts "the fields of the heard unit" "$added_name"$'\n'"${added_hw^^}"$'\n'"$added_ip"$'\n'"$mask"$'\n'"$gateway" fields Unit
key Return
for _ in $(seq 50); do xdotool search --onlyvisible --name '^Unit$' >/dev/null 2>&1 || break; sleep 0.1; done
take_address "$added_client" "$added_ip"
for _ in $(seq 300); do
    wine_window_texts lists "$TITLE" | grep -qE "^1\|$added_name\|${added_hw^^}\|$added_ip\|.*\|active\|" && break
    sleep 0.2
done
wine_window_texts lists "$TITLE" | grep -qE "^1\|$added_name\|${added_hw^^}\|$added_ip\|.*\|active\|" ||
    check_failed "the added unit's row does not say active: $(wine_window_texts lists "$TITLE")"

if [ -n "${WRENSET_SCREENSHOT_DIR:-}" ]; then
    read -r x y w h < <(wine_window_texts rect "$TITLE")
    import -window root -crop "${w}x$h+$x+$y" +repage "$WRENSET_SCREENSHOT_DIR/commission-window-windows.png"
fi

key alt+s o
for _ in $(seq 40); do port67_bound || break; sleep 0.05; done
port67_bound && check_failed "UDP port 67 still held 2 s after Serve > Stop"
await_texts "the status bar after Stop" "Stopped: 4 of 4 configured, 4 active" status "$TITLE"
exit_from_menu "serving"

# A faulty file and --serve: its faults by line, and nothing served.
printf 'hw,ip,mask,gateway\n02:00:00:00:00:51,192.0.2.300,24,%s\n02:00:00:00:00:52,192.0.2.52,24,%s\n02:00:00:00:00:52,192.0.2.53,24,%s\n' \
    "$gateway" "$gateway" "$gateway" >"$NETNS_TMP/faulty-ü.csv"
# Its name is not ASCII: the command line and the file's name arrive as typed.
faulty=$(windows_path "$NETNS_TMP/faulty-ü.csv")
start_commission --units "$faulty" --serve
wine_wait_window '^Units File Faults$' >/dev/null || netns_fail "the faulty file showed no list of faults: $(cat "$NETNS_TMP/commission.err")"
box=$(wine_window_texts fields "Units File Faults")
for fault in ":2: address '192.0.2.300'" ":4: hardware address 02:00:00:00:00:52 is on line 3 too"; do
    grep -qF "$fault" <<<"$box" || check_failed "the list of faults does not show '$fault': $box"
    grep -qF "$faulty$fault" "$NETNS_TMP/commission.err" ||
        check_failed "standard error does not show '$faulty$fault': $(cat "$NETNS_TMP/commission.err")"
done
grep -q "^Serving" "$NETNS_TMP/commission.err" && check_failed "a faulty file was served"
port67_bound && check_failed "UDP port 67 is held after a faulty file"
key Return
for _ in $(seq 50); do wine_window_texts dialogs | grep -q . || break; sleep 0.2; done
wine_window_texts dialogs | grep -q . && check_failed "Enter did not close the list of faults"
await_texts "the Units list after a faulty file" "" lists "$TITLE"
exit_from_menu "faulty file"
finish
