#!/usr/bin/env bash
# wrenset-commission end to end, as a person uses it: started with a units file of three units
# and --serve on the admin side of a namespace pair, it serves three real clients on the unit side
# (busybox udhcpc and ISC dhclient by DHCP, dhcpcd by BOOTP), each on a device of its own, and
# verifies each through net-snmp's agent at its address; the window answers while it serves (a
# dialog opens and closes); File > Export Report writes the report, which says each is active. An
# unlisted client is heard, added by Unit > Add Heard as Unit (its hardware address filled in, the
# next free address suggested) and then configured and verified too, served on beside the others,
# which keep their state, as they do when Unit > Remove takes one away; Unit > Probe Again verifies
# an active unit anew. Serve > Settings picks the
# interface and the verification from their lists by keyboard. Serve > Stop frees port 67 at once.
# Started with a faulty units file and --serve, it shows the faults with their lines and serves
# nothing.
# Usage: commission_window.sh WRENSET_COMMISSION
set -euo pipefail
here=$(dirname "$0")
. "$here/../netns/netns.sh"
. "$here/../netns/snmpd_unit.sh"
. "$here/../netns/dhcp_client_units.sh"
. "$here/gui_lib.sh"
netns_require snmpd ss busybox dhclient dhcpcd
gui_require "$1"
netns_setup
gui_setup

mask=255.255.255.0
gateway=192.0.2.254
clients=(udhcpc dhclient dhcpcd-bootp)
hws=(02:00:00:00:00:41 02:00:00:00:00:42 02:00:00:00:00:43)
ips=(192.0.2.41 192.0.2.42 192.0.2.43)
added_client=dhcpcd-dhcp added_hw=02:00:00:00:00:44 added_ip=192.0.2.44
out="$GUI_TMP/wrenset.out"

{
    echo "name,hw,ip,mask,gateway"
    for i in 0 1 2; do
        echo "unit $i,${hws[i]},${ips[i]},$mask,$gateway"
    done
} >"$NETNS_TMP/units.csv"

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
    netns_await_text "$NETNS_TMP/told-$client" "ip=$ip " 40 ||
        gui_fail "$client never took $ip: $(cat "$NETNS_TMP/clients/$client.log" "$NETNS_TMP/told-$client" 2>/dev/null)"
    ip -n "$NETNS_UNIT" addr replace "$ip/24" dev "${device_of[$client]}"
    snmpd_unit_start 120 "$ip" public "snmpd-$client" ||
        gui_fail "snmpd did not start at $ip: $(cat "$NETNS_TMP/snmpd-$client/snmpd.out")"
}

# A whole line of the program's output.
await_line() {
    local left=$(($2 * 20))
    until grep -qxF -- "$1" "$out"; do
        [ "$left" -gt 0 ] || return 1
        sleep 0.05
        left=$((left - 1))
    done
}

# Each unit's row (by hardware address) is the same in two reports; else fails, naming WHAT.
expect_same_rows() {
    local before=$1 after=$2 what=$3 hw
    shift 3
    for hw in "$@"; do
        [ "$(grep -i "^$hw," "$before")" = "$(grep -i "^$hw," "$after")" ] ||
            gui_fail "$what changed the row of $hw: $(grep -i "^$hw," "$before") became $(grep -i "^$hw," "$after")"
    done
}

port67_bound() {
    [ -n "$(ip netns exec "$NETNS_ADMIN" ss -H -uln 'sport = :67')" ]
}

export_report() {
    gui_focus "$GUI_MAIN"
    gui_key alt+f e
    local dialog
    dialog=$(gui_wait_window '^Save As$') || gui_fail "File > Export Report opened no file dialog"
    gui_key ctrl+a
    gui_type "$1"
    gui_key Return
    gui_wait_closed "$dialog" "the file dialog did not close"
    left=100
    until [ -s "$1" ] || [ "$left" -eq 0 ]; do
        sleep 0.1
        left=$((left - 1))
    done
    [ -s "$1" ] || gui_fail "no report at $1"
}

expect_active_row() {
    local report=$1 hw=$2 ip=$3
    grep -qiE "^$hw,$ip,$mask,$gateway,[^,]*,(DHCP|BOOTP|),[^,]*,[^,]*,active," "$report" ||
        gui_fail "the report has no row saying $hw at $ip is active: $(cat "$report")"
}

gui_start_program "$NETNS_ADMIN" '^Wrenset Commissioning$' "$1" --units "$NETNS_TMP/units.csv" \
    --interface "$NETNS_ADMIN_IF" --verify snmp --serve
netns_await_text "$out" "Serving 3 units on UDP port 67, interface $NETNS_ADMIN_IF; verifying by snmp" 10 ||
    gui_fail "it never started serving"
port67_bound || gui_fail "nothing holds UDP port 67 while serving"

# The window answers while it serves: a dialog opens, and Escape closes it.
gui_focus "$GUI_MAIN"
gui_key alt+s s
settings=$(gui_wait_window '^Serve$') || gui_fail "Serve > Settings opened no dialog while serving"
gui_key Escape
gui_wait_closed "$settings" "Escape did not close the Serve dialog"

for i in 0 1 2; do
    start_client "${clients[i]}" "${hws[i]}"
done
for i in 0 1 2; do
    take_address "${clients[i]}" "${ips[i]}"
done
for i in 0 1 2; do
    netns_await_text "$out" "at ${ips[i]} is active" 40 || gui_fail "unit $i never became active"
done

export_report "$GUI_TMP/report.csv"
for i in 0 1 2; do
    expect_active_row "$GUI_TMP/report.csv" "${hws[i]}" "${ips[i]}"
done

# An unlisted client is heard, and added from the Heard list.
start_client "$added_client" "$added_hw"
netns_await_text "$out" "${added_hw^^}" 20 || gui_fail "the unlisted client was never heard"
gui_focus "$GUI_MAIN"
# The Units list has the focus; Tab moves it to Heard, whose last row (the newest) End selects.
gui_key Tab End Return
unit_dialog=$(gui_wait_window '^Unit$') || gui_fail "Enter on the heard request opened no unit dialog"
filled=$(gui_selected_text Tab)
[ "$filled" = "${added_hw^^}" ] || gui_fail "the hardware address filled in is '$filled', not ${added_hw^^}"
suggested=$(gui_selected_text Tab)
[ "$suggested" = "$added_ip" ] || gui_fail "the address suggested is '$suggested', not $added_ip"
gui_key Return
gui_wait_closed "$unit_dialog" "the unit's fields did not close the dialog"
take_address "$added_client" "$added_ip"
netns_await_text "$out" "at $added_ip is active" 40 || gui_fail "the added unit never became active"
export_report "$GUI_TMP/report-added.csv"
expect_active_row "$GUI_TMP/report-added.csv" "$added_hw" "$added_ip"
# It was served on, not anew: the units served before kept their state, configured when they were.
await_line "Units list changed: 1 added, 0 removed, 0 changed; serving 4 units" 10 ||
    gui_fail "no line saying the unit was added to those served"
[ "$(grep -c '^Serving ' "$out")" -eq 1 ] || gui_fail "adding a unit served anew: $(grep '^Serving ' "$out")"
expect_same_rows "$GUI_TMP/report.csv" "$GUI_TMP/report-added.csv" "adding a unit" "${hws[@]}"

# Unit > Remove on the first unit: the others keep their state as their rows move up. Alt+N moves
# the focus to the Units list, and Alt+U is left to the Unit menu.
gui_focus "$GUI_MAIN"
gui_key alt+n Home alt+u r
await_line "Units list changed: 0 added, 1 removed, 0 changed; serving 3 units" 10 ||
    gui_fail "Unit > Remove did not take the first unit from those served"
export_report "$GUI_TMP/report-removed.csv"
grep -qi "^${hws[0]}," "$GUI_TMP/report-removed.csv" && gui_fail "the removed unit is still reported"
expect_same_rows "$GUI_TMP/report-added.csv" "$GUI_TMP/report-removed.csv" "removing a unit" \
    "${hws[1]}" "${hws[2]}" "$added_hw"

# Unit > Probe Again (Ctrl+P) on the first unit now listed, active already: it is verified anew
# and found active a second time.
gui_focus "$GUI_MAIN"
gui_key alt+n Home ctrl+p
left=400
until grep -qiE "^Probing ${hws[1]}( \(.*\))? at ${ips[1]} again$" "$out" &&
    [ "$(grep -c "at ${ips[1]} is active" "$out")" -ge 2 ]; do
    [ "$left" -gt 0 ] || gui_fail "Ctrl+P did not verify the unit anew: $(grep -iE "probing|is active" "$out")"
    sleep 0.05
    left=$((left - 1))
done

if [ -n "${WRENSET_SCREENSHOT_DIR:-}" ]; then
    gui_outer "$GUI_MAIN"
    gui_screen_crop "$GUI_X" "$GUI_Y" "$GUI_W" "$GUI_H" "$WRENSET_SCREENSHOT_DIR/commission-window.png"
fi

# Serve > Settings by keyboard: the interface and the verification are picked from their lists
# (every interface first, none last), the community then is passed over by Tab, and OK serves
# anew with them.
gui_focus "$GUI_MAIN"
gui_key alt+s s
settings=$(gui_wait_window '^Serve$') || gui_fail "Serve > Settings opened no dialog"
gui_key alt+i Home alt+v End Tab Return
gui_wait_closed "$settings" "Tab from the verification did not reach OK"
await_line "Serving 3 units on UDP port 67" 10 ||
    gui_fail "the settings picked (every interface, no verification) were not served"

# Stop frees port 67 at once.
gui_focus "$GUI_MAIN"
started=$(date +%s%N)
gui_key alt+s o
left=40
while port67_bound && [ "$left" -gt 0 ]; do
    sleep 0.05
    left=$((left - 1))
done
port67_bound && gui_fail "UDP port 67 still held 2 s after Serve > Stop"
echo "port 67 freed $(( ($(date +%s%N) - started) / 1000000 )) ms after Stop" >&2
netns_await_text "$out" "Stopped serving" 5 || gui_fail "no line saying serving stopped"
gui_key alt+f x
gui_wait_exit 20 || gui_fail "File > Exit did not end it with status 0"

# A faulty file: its faults by line, and nothing served.
printf 'hw,ip,mask,gateway\n02:00:00:00:00:51,192.0.2.300,24,%s\n02:00:00:00:00:52,192.0.2.52,24,%s\n02:00:00:00:00:52,192.0.2.53,24,%s\n' \
    "$gateway" "$gateway" "$gateway" >"$NETNS_TMP/faulty.csv"
gui_start_program "$NETNS_ADMIN" '^Wrenset Commissioning$' "$1" --units "$NETNS_TMP/faulty.csv" --serve
box=$(gui_wait_window '^Units File Faults$') || gui_fail "the faulty file showed no list of faults"
grep -q "faulty.csv:2: address '192.0.2.300'" "$out" || gui_fail "line 2's fault not shown: $(cat "$out")"
grep -q "faulty.csv:4: hardware address 02:00:00:00:00:52 is on line 3 too" "$out" ||
    gui_fail "line 4's fault not shown: $(cat "$out")"
port67_bound && gui_fail "a faulty file was served"
grep -q "^Serving" "$out" && gui_fail "a faulty file was served: $(cat "$out")"
gui_focus "$box"
gui_key Return
gui_wait_closed "$box" "the list of faults did not close"
gui_focus "$GUI_MAIN"
gui_key alt+f x
gui_wait_exit 20 || gui_fail "File > Exit did not end it with status 0"
echo "PASS" >&2
