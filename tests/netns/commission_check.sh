#!/usr/bin/env bash
# The address check counts only what answers after its own probe, and a DHCPDECLINE is believed
# only when another device answers at the address. A unit configured in one run and then reset
# (its address gone, the admin side's table still holding its entry) is not already configured
# in the next; one forged ARP frame naming a unit's address makes no unit done; a forged DECLINE
# against an active unit changes nothing and its line names the source; a real conflict still
# declines, naming the device that answers.
set -u
source "$(dirname "$0")/commission_lib.sh" "$@"
netns_require jq
python=/usr/bin/python3
"$python" -c 'import scapy.all' 2>/dev/null || netns_skip "needs python3-scapy"
forge() {
    netns_check "$NETNS_UNIT"
    timeout 30 ip netns exec "$NETNS_UNIT" "$python" "$(dirname "$0")/forge_frames.py" "$@" ||
        netns_fail "cannot send the forged frame $1"
}

hw=02:00:00:00:00:51 ip=192.0.2.51
echo "$hw,$ip,255.255.255.0,192.0.2.1" >"$NETNS_TMP/unit.csv"
ip netns exec "$NETNS_ADMIN" sysctl -q -w net.ipv4.ping_group_range="0 2147483647"
# The admin side asks a quiet neighbour again after 1 s instead of 5, so that the kernel's own
# resolution of a remembered entry ends within the check's wait.
ip netns exec "$NETNS_ADMIN" sysctl -q -w "net.ipv4.neigh.$NETNS_ADMIN_IF.base_reachable_time_ms=2000" \
    "net.ipv4.neigh.$NETNS_ADMIN_IF.delay_first_probe_time=1"
ip -n "$NETNS_UNIT" link set dev "$NETNS_UNIT_IF" address "$hw"
netns_unit_address "$ip/24"

# A unit that answers at its address: already configured.
commission_start first --units "$NETNS_TMP/unit.csv" --verify ping --verify-within 10 --timeout 30
commission_finish first
expect_eq "$CLI_STATUS" 0 "first: exit status"
grep -q "${hw^^} answers at $ip now: already configured" "$NETNS_TMP/first.err" ||
    check_failed "first: not already configured: $(cat "$NETNS_TMP/first.err")"

# It is reset: its address is gone, and this side's table still remembers it.
ip -n "$NETNS_UNIT" addr del "$ip/24" dev "$NETNS_UNIT_IF"
ip -n "$NETNS_ADMIN" neigh show "$ip" | grep -qi "lladdr $hw" ||
    check_failed "reset: the admin side's table holds no entry for the unit: $(ip -n "$NETNS_ADMIN" neigh show)"
commission_start reset --units "$NETNS_TMP/unit.csv" --verify ping --verify-within 5 --timeout 15
commission_finish reset
[ "$CLI_STATUS" -ne 0 ] || check_failed "reset: exit status 0 for a unit that is gone"
grep -q "already configured" "$NETNS_TMP/reset.err" &&
    check_failed "reset: said already configured: $(cat "$NETNS_TMP/reset.err")"
[[ $(summary_row reset "$hw") =~ ^${hw^^}\ $ip\ -\ no\  ]] ||
    check_failed "reset: the summary row: $(cat "$NETNS_TMP/reset.out")"

# One forged ARP frame from the link: "who has the server's address, tell the unit's", from the
# hardware address of a unit that is not there.
absent_hw=02:00:00:00:00:52 absent_ip=192.0.2.52
echo "$absent_hw,$absent_ip,255.255.255.0,192.0.2.1" >"$NETNS_TMP/absent.csv"
forge arp "$NETNS_UNIT_IF" "$absent_hw" "$absent_ip" 192.0.2.1
ip -n "$NETNS_ADMIN" neigh show "$absent_ip" | grep -qi "lladdr $absent_hw" ||
    check_failed "forged: the frame left no entry: $(ip -n "$NETNS_ADMIN" neigh show)"
commission_start forged --units "$NETNS_TMP/absent.csv" --verify ping --verify-within 5 --timeout 15 --json
commission_finish forged
[ "$CLI_STATUS" -ne 0 ] || check_failed "forged: exit status 0 for a unit that is not there"
expect_eq "$(jq -r 'select(.event == "already_configured" or .event == "active") | .event' \
    "$NETNS_TMP/forged.out")" "" "forged: the events that make a unit done"
expect_eq "$(jq -c 'select(.event == "summary") | [.units[] | .already_configured]' "$NETNS_TMP/forged.out")" \
    "[false]" "forged: the summary"

# A forged DECLINE against an active unit, from an address of the link: said, and nothing changes.
# A second unit that never asks keeps the run serving.
netns_unit_address "$ip/24"
idle_hw=02:00:00:00:00:53
{ cat "$NETNS_TMP/unit.csv"; echo "$idle_hw,192.0.2.53,255.255.255.0,192.0.2.1"; } >"$NETNS_TMP/two.csv"
commission_start decline --units "$NETNS_TMP/two.csv" --verify ping --verify-within 10 --timeout 25
netns_await_text "$NETNS_TMP/decline.err" "${hw^^} at $ip is active" 15 ||
    check_failed "decline: the unit never became active: $(cat "$NETNS_TMP/decline.err")"
forge decline "$NETNS_UNIT_IF" "$hw" 192.0.2.99 192.0.2.1 "$ip"
netns_await_text "$NETNS_TMP/decline.err" \
    "DHCPDECLINE for $ip of ${hw^^} from 192.0.2.99 on $NETNS_ADMIN_IF not confirmed: nobody else answers there" 15 ||
    check_failed "decline: no line saying the DECLINE was not confirmed: $(cat "$NETNS_TMP/decline.err")"
commission_finish decline
grep -q " declined " "$NETNS_TMP/decline.err" && check_failed "decline: the unit was declined"
[[ $(summary_row decline "$hw") =~ ^${hw^^}\ $ip\ -\ already\ active$ ]] ||
    check_failed "decline: the summary row: $(cat "$NETNS_TMP/decline.out")"

# A real conflict: another device answers at the unit's address; the DECLINE is believed and
# its line names that device and the DECLINE's source.
conflict_hw=02:00:00:00:00:54 conflict_ip=192.0.2.54 device_hw=02:00:00:00:00:ee
echo "$conflict_hw,$conflict_ip,255.255.255.0,192.0.2.1" >"$NETNS_TMP/conflict.csv"
netns_neighbour "$device_hw" "$conflict_ip/24"
commission_start conflict --units "$NETNS_TMP/conflict.csv" --verify none --timeout 25
netns_await_text "$NETNS_TMP/conflict.err" "$conflict_ip of ${conflict_hw^^} is in use: ${device_hw^^} answers there now" 10 ||
    check_failed "conflict: no line at start naming the device: $(cat "$NETNS_TMP/conflict.err")"
forge decline "$NETNS_UNIT_IF" "$conflict_hw" 0.0.0.0 192.0.2.1 "$conflict_ip"
netns_await_text "$NETNS_TMP/conflict.err" \
    "${conflict_hw^^} declined $conflict_ip (DHCPDECLINE from 0.0.0.0 on $NETNS_ADMIN_IF): ${device_hw^^} answers there now" 15 ||
    check_failed "conflict: no line declining the unit: $(cat "$NETNS_TMP/conflict.err")"
commission_finish conflict
expect_eq "$CLI_STATUS" 1 "conflict: exit status"

finish
