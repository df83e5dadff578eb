#!/usr/bin/env bash
# The address check with real clients. A device in a namespace of its own holds the unit's
# address: udhcpc as the unit gets no reply and the run names the address and the device; once
# the device lets go, the unit is served and verified by ping. A second run of the same file,
# the unit at its address and no request from it: already configured, active, exit 0. Last,
# with the check off, another device at a unit's address answers the verification (ping, then
# SNMP): the unit is never active and its row names that device.
set -u
source "$(dirname "$0")/commission_lib.sh" "$@"
source "$(dirname "$0")/dhcp_client_units.sh"
source "$(dirname "$0")/snmpd_unit.sh"
netns_require busybox snmpd ss

hw=02:00:00:00:00:41 ip=192.0.2.41 holder_hw=02:00:00:00:00:ee
echo "$hw,$ip,255.255.255.0,192.0.2.1" >"$NETNS_TMP/units.csv"
ip netns exec "$NETNS_ADMIN" sysctl -q -w net.ipv4.ping_group_range="0 2147483647"
# The admin side takes a quiet neighbour for stale after 1 to 3 s instead of the kernel's 15 to
# 45, and asks it again after 1 s instead of 5, so that the device's leaving shows in seconds.
ip netns exec "$NETNS_ADMIN" sysctl -q -w "net.ipv4.neigh.$NETNS_ADMIN_IF.base_reachable_time_ms=2000" \
    "net.ipv4.neigh.$NETNS_ADMIN_IF.delay_first_probe_time=1"

# The device: a macvlan on the unit end with a hardware address of its own, in a namespace of
# its own that the fixture deletes at exit with the others.
holder="wrenset-holder-${NETNS_UNIT#wrenset-unit-}"
NETNS_NAMES+=("$holder")
ip netns add "$holder" || netns_fail "cannot add namespace $holder"
ip -n "$NETNS_UNIT" link add link "$NETNS_UNIT_IF" name wholder address "$holder_hw" type macvlan mode bridge ||
    netns_fail "cannot add the device"
ip -n "$NETNS_UNIT" link set wholder netns "$holder"
ip -n "$holder" addr add "$ip/24" dev wholder
ip -n "$holder" link set wholder up

# What udhcpc was told; the address goes on the unit end, as its own script would put it.
told="$NETNS_TMP/told"

commission_start held --units "$NETNS_TMP/units.csv" --verify ping --verify-within 20 --timeout 80
netns_await_text "$NETNS_TMP/held.err" "$ip of ${hw^^} is in use: ${holder_hw^^} answers there now" 10 ||
    check_failed "held: no line at start naming the device: $(cat "$NETNS_TMP/held.err")"
client_unit_start udhcpc "$hw" 75 "$(client_unit_recorder "$told")"
netns_await_text "$NETNS_TMP/held.err" \
    "Not answering DHCPDISCOVER of ${hw^^} on $NETNS_ADMIN_IF: its address $ip is in use: ${holder_hw^^} answers there now" 10 ||
    check_failed "held: no line saying the request is not answered: $(cat "$NETNS_TMP/held.err")"
sleep 3
[ ! -s "$told" ] || check_failed "held: udhcpc took a lease while the device held the address: $(cat "$told")"
grep -qE "^${LINE_TIME}Offered" "$NETNS_TMP/held.err" && check_failed "held: offered while the device held the address"

ip -n "$holder" addr del "$ip/24" dev wholder
if netns_await_text "$told" "ip=$ip " 30; then
    ip -n "$NETNS_UNIT" addr replace "$ip/24" dev "$NETNS_UNIT_IF"
else
    check_failed "held: udhcpc never took a lease after the device let go: $(cat "$NETNS_TMP/held.err")"
fi
commission_finish held
expect_eq "$CLI_STATUS" 0 "held: exit status"
[[ $(summary_row held "$hw") =~ ^${hw^^}\ $ip\ DHCP\ [0-9:]{8}\ active$ ]] ||
    check_failed "held: the summary row: $(cat "$NETNS_TMP/held.out")"
netns_stop "$CLIENT_PID"

# The same file again: the unit answers at its address and asks for nothing.
commission_start again --units "$NETNS_TMP/units.csv" --verify ping --verify-within 20 --timeout 30 --json
commission_finish again
expect_eq "$CLI_STATUS" 0 "again: exit status"
expect_eq "$(jq -r 'select(.event != "summary" and .event != "progress") | [.event, .hw, .ip] | join(" ")' "$NETNS_TMP/again.out")" \
    "already_configured ${hw^^} $ip
active ${hw^^} $ip" "again: the events"
expect_eq "$(jq -c 'select(.event == "summary") | [.units[] | [.hw, .protocol, .already_configured, .verified]]' \
    "$NETNS_TMP/again.out")" "[[\"${hw^^}\",null,true,\"active\"]]" "again: the summary"

# Another device answers at a unit's address; the unit (the test peer) never does.
other_hw=02:00:00:00:00:42 other_ip=192.0.2.42 impostor_hw=02:00:00:00:00:ef
echo "$other_hw,$other_ip,255.255.255.0,192.0.2.1" >"$NETNS_TMP/other.csv"
netns_unit_device "$impostor_hw" "$other_ip/24"
snmpd_unit_start 60 "$other_ip" || netns_fail "snmpd at $other_ip did not start"
for verify in ping snmp; do
    commission_start "$verify" --units "$NETNS_TMP/other.csv" --no-address-check --verify "$verify" --verify-within 6
    peer_bootp "$verify" --hw "$other_hw" --replies 5 --wait-ms 3000 || check_failed "$verify: the unit got no reply"
    commission_finish "$verify"
    commission_lines "$verify"
    expect_eq "$CLI_STATUS" 1 "$verify: exit status"
    grep -qx "The answer at $other_ip came from ${impostor_hw^^}, not from ${other_hw^^}: the address is in use" \
        "$NETNS_TMP/$verify.lines" || check_failed "$verify: no line naming the device: $(cat "$NETNS_TMP/$verify.err")"
    grep -q " is active$" "$NETNS_TMP/$verify.err" && check_failed "$verify: the unit was said to be active"
    [[ $(summary_row "$verify" "$other_hw") =~ ^${other_hw^^}\ $other_ip\ BOOTP\ [0-9:]{8}\ not\ active\ address\ in\ use\ by\ ${impostor_hw^^}$ ]] ||
        check_failed "$verify: the summary row: $(cat "$NETNS_TMP/$verify.out")"
done

finish
