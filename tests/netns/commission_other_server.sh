#!/usr/bin/env bash
# A second DHCP server on the unit's link wins a unit: dnsmasq, in a namespace of its own on the
# same link and answering at once, offers busybox udhcpc another address before commission
# (which looks first whether the unit's address is in use) does; udhcpc takes it and asks that
# server for it. commission does not answer that DHCPREQUEST, says so as it comes, and its
# summary gives the unit the reason other_server naming that server, in JSON and in the text
# summary's reason column.
set -u
source "$(dirname "$0")/commission_lib.sh" "$@"
source "$(dirname "$0")/dhcp_client_units.sh"
netns_require busybox dnsmasq jq ss

hw=02:00:00:00:00:71 ip=192.0.2.71
rival_hw=02:00:00:00:00:fe rival=192.0.2.3 rival_offer=192.0.2.200
netns_neighbour "$rival_hw" "$rival/24"
netns_unit_device "$hw"
unit_device=$NETNS_DEVICE

netns_start 90 "$NETNS_NEIGHBOUR" dnsmasq --no-daemon --conf-file=/dev/null --port=0 --no-resolv --no-hosts \
    --interface="$NETNS_NEIGHBOUR_IF" --bind-interfaces --except-interface=lo --user=root --group=root --no-ping \
    --pid-file="$NETNS_TMP/dnsmasq.pid" --dhcp-leasefile="$NETNS_TMP/dnsmasq.leases" --log-dhcp \
    --dhcp-range="$rival_offer,static,255.255.255.0" --dhcp-host="$hw,$rival_offer" \
    >"$NETNS_TMP/dnsmasq.out" 2>"$NETNS_TMP/dnsmasq.err"
dnsmasq_pid=$NETNS_PID
left=200
until ip netns exec "$NETNS_NEIGHBOUR" ss -Hlun 'sport = :67' | grep -q .; do
    netns_running "$dnsmasq_pid" && [ "$left" -gt 0 ] ||
        netns_fail "dnsmasq never took UDP port 67: $(cat "$NETNS_TMP/dnsmasq.err")"
    sleep 0.05
    left=$((left - 1))
done

# What udhcpc was told, a line per lease.
cat >"$NETNS_TMP/record" <<SCRIPT
#!/bin/sh
[ "\$1" = bound ] && echo "ip=\$ip serverid=\$serverid" >>"$NETNS_TMP/told"
exit 0
SCRIPT
chmod 755 "$NETNS_TMP/record"

for run in json lines; do
    json=()
    [ "$run" = json ] && json=(--json)
    : >"$NETNS_TMP/told"
    commission_start "$run" --hw "$hw" --ip "$ip" --mask 255.255.255.0 --gateway 192.0.2.1 --timeout 6 "${json[@]}"
    client_unit_start udhcpc "$hw" 30 "$NETNS_TMP/record" "$unit_device"
    netns_await_text "$NETNS_TMP/told" "ip=" 5 ||
        check_failed "$run: udhcpc took no lease: $(cat "$NETNS_TMP/clients/udhcpc.log")"
    expect_eq "$(head -n 1 "$NETNS_TMP/told")" "ip=$rival_offer serverid=$rival" "$run: what udhcpc took, and from whom"
    commission_finish "$run"
    commission_lines "$run"
    expect_eq "$CLI_STATUS" 1 "$run: exit status"
    netns_stop "$CLIENT_PID"
done

expect_eq "$(jq -c 'select(.event == "summary") | [.units[] | [.hw, .protocol, .configured, .verified, .reason]]' \
    "$NETNS_TMP/json.out")" \
    "[[\"${hw^^}\",null,null,null,{\"code\":\"other_server\",\"server\":\"$rival\"}]]" "json: the unit's reason"
expect_eq "$(jq -c 'select(.event == "heard") | [.hw, .kind, .reason, .server]' "$NETNS_TMP/json.out" | sort -u)" \
    "[\"${hw^^}\",\"DHCPREQUEST\",\"another server\",\"$rival\"]" "json: the request for the other server"
expect_eq "$(jq -c 'select(.event == "summary") | [.end, .counts]' "$NETNS_TMP/json.out")" \
    '["timeout",{"active":0,"configured":0,"units":1}]' "json: the end and the counts"

grep -qxF "Heard DHCPREQUEST from ${hw^^} on $NETNS_ADMIN_IF for the server $rival, not this one: not answered" \
    "$NETNS_TMP/lines.lines" || check_failed "lines: no line for the request to the other server: $(cat "$NETNS_TMP/lines.err")"
expect_eq "$(summary_row lines "$hw")" "${hw^^} $ip - no - took an address from the server $rival" "lines: the unit's row"
expect_eq "$(tail -n 1 "$NETNS_TMP/lines.out")" "Ended at the time limit: 0 of 1 configured, 0 active." "lines: the end line"

finish
