#!/usr/bin/env bash
# A real relay (ISC dhcrelay) between the unit's link (198.51.100.0/24) and the server's
# (192.0.2.0/24), in a namespace of its own, run with -a -D (it adds relay agent information,
# option 82, and drops every reply that does not carry it back): ISC dhclient and busybox udhcpc behind it take their
# addresses, masks and routers over DHCP, and a BOOTP request from the test peer is answered too.
# tshark on the relay's server-side link sees every reply go by unicast to the relay at giaddr:67,
# carrying the giaddr; a DHCPNAK to a request that asked for unicast has the broadcast bit (RFC
# 2131 4.3.2), and the BOOTP reply the request's flags; commission's BOOTP reply is the specified
# one but for that giaddr and those flags, sent once. SERVER is
# commission (the real test) or dnsmasq (the rig's own check against a reference server).
#     dhcp_relay.sh CLI PEER FD_AUDIT SERVER
set -u
WRENSET_CLI=$1
WRENSET_PEER=$2
WRENSET_FD_AUDIT_LIB=$3
server=$4
source "$(dirname "$0")/netns.sh"
source "$(dirname "$0")/checks.sh"
source "$(dirname "$0")/bootp_reply.sh"
source "$(dirname "$0")/dhcp_server.sh"
source "$(dirname "$0")/dhclient_unit.sh"
netns_require dhcrelay dhclient unshare tshark busybox
[ "$server" = commission ] || netns_require "$server"

netns_setup relay
relay_address=198.51.100.1
netns_capture_relay_replies
capture=$NETNS_CAPTURE
tshark_pid=$NETNS_CAPTURE_PID
# Requests from the unit's link go to the server; replies come back to the relay's port 67.
netns_start 120 "$NETNS_RELAY" dhcrelay -4 -d -a -D -id "$NETNS_RELAY_UNIT_IF" -iu "$NETNS_RELAY_SERVER_IF" \
    -pf "$NETNS_TMP/dhcrelay.pid" "$NETNS_ADMIN_ADDRESS" >"$NETNS_TMP/dhcrelay.out" 2>&1
netns_await_text "$NETNS_TMP/dhcrelay.out" "Sending on   LPF/$NETNS_RELAY_UNIT_IF" 10 ||
    netns_fail "dhcrelay never started: $(cat "$NETNS_TMP/dhcrelay.out")"

# DHCP: dhclient on the unit end.
ip=198.51.100.50 mask=255.255.255.128 gateway=$relay_address
dhcp_server_start "$server" 60 "$NETNS_UNIT_MAC" "$ip" "$mask" "$gateway" --verify none
dhclient_unit_start 60
if dhclient_unit_await_bound 20; then
    expect_eq "$(grep -m1 '^BOUND' "$DHCLIENT_LOG")" "BOUND ip=$ip mask=$mask routers=$gateway" \
        "dhclient: what it passed to its script"
    expect_eq "$(ip -n "$NETNS_UNIT" -4 -o addr show dev "$NETNS_UNIT_IF" | awk '{print $4}')" "$ip/25" \
        "dhclient: the unit's address"
else
    check_failed "dhclient never applied a lease through the relay: $(cat "$NETNS_TMP/dhclient/dhclient.out")"
fi
dhcp_server_finish
[ "$server" = dnsmasq ] || expect_eq "$CLI_STATUS" 0 "dhclient: commission's exit status"
netns_stop "$DHCLIENT_PID"

# DHCP: busybox udhcpc on the unit end, with a hardware address and an address of its own; it
# sends its client identifier (61), which the replies carry back. Its script records what it was
# told.
cat >"$NETNS_TMP/udhcpc-script" <<SCRIPT
#!/bin/sh
[ "\$1" = bound ] && echo "ip=\$ip mask=\$subnet routers=\$router" >>"$NETNS_TMP/udhcpc.told"
exit 0
SCRIPT
chmod 755 "$NETNS_TMP/udhcpc-script"
udhcpc_hw=0a:1b:2c:3d:4e:70 udhcpc_ip=198.51.100.70
ip -n "$NETNS_UNIT" link set dev "$NETNS_UNIT_IF" address "$udhcpc_hw"
dhcp_server_start "$server" 60 "$udhcpc_hw" "$udhcpc_ip" "$mask" "$gateway" --verify none
netns_start 60 "$NETNS_UNIT" busybox udhcpc -i "$NETNS_UNIT_IF" -f -n -q -t 10 -T 1 -s "$NETNS_TMP/udhcpc-script" \
    >"$NETNS_TMP/udhcpc.log" 2>&1
udhcpc_pid=$NETNS_PID
netns_wait "$udhcpc_pid" 30 || check_failed "udhcpc never took a lease through the relay: $(cat "$NETNS_TMP/udhcpc.log")"
expect_eq "$(cat "$NETNS_TMP/udhcpc.told" 2>/dev/null)" "ip=$udhcpc_ip mask=$mask routers=$gateway" "udhcpc: what it was told"
dhcp_server_finish
[ "$server" = dnsmasq ] || expect_eq "$CLI_STATUS" 0 "udhcpc: commission's exit status"

# BOOTP: the test peer, from another hardware address; the relay forwards its reply to the unit.
bootp_hw=0a:1b:2c:3d:4e:5f bootp_ip=198.51.100.60 bootp_xid=5ca1ab1e
dhcp_server_start "$server" 60 "$bootp_hw" "$bootp_ip" "$mask" "$gateway" --verify none
netns_start 30 "$NETNS_UNIT" "$WRENSET_PEER" bootp --device "$NETNS_UNIT_IF" --hw "$bootp_hw" --xid "$bootp_xid" \
    --flags 8000 --wait-ms 3000 >"$NETNS_TMP/peer.replies" 2>"$NETNS_TMP/peer.err"
peer_pid=$NETNS_PID
# The request asked for a broadcast reply: the relay sends it to 255.255.255.255.
netns_await_text "$NETNS_TMP/dhcrelay.out" "Forwarded BOOTREPLY for $bootp_hw to 255.255.255.255" 15 ||
    check_failed "bootp: the relay never forwarded a reply to the unit: $(cat "$NETNS_TMP/dhcrelay.out" "$DHCP_SERVER_ERR")"
dhcp_server_finish
[ "$server" = dnsmasq ] || expect_eq "$CLI_STATUS" 0 "bootp: commission's exit status"
netns_wait "$peer_pid" 20 || check_failed "bootp: the test peer failed: $(cat "$NETNS_TMP/peer.err")"

# DHCPNAK: a DHCPREQUEST for another address that asks for unicast replies (flags 0000).
nak_xid=0bad0bad
dhcp_server_start "$server" 30 "$bootp_hw" "$bootp_ip" "$mask" "$gateway" --verify none --timeout 4
netns_start 30 "$NETNS_UNIT" "$WRENSET_PEER" bootp --device "$NETNS_UNIT_IF" --hw "$bootp_hw" --xid "$nak_xid" \
    --flags 0000 --options "350103320400000000ff" --wait-ms 3000 >"$NETNS_TMP/nak.replies" 2>"$NETNS_TMP/nak.err"
nak_pid=$NETNS_PID
netns_wait "$nak_pid" 20 || true
expect_eq "$(grep -c "Forwarded BOOTREPLY for $bootp_hw to 255.255.255.255" "$NETNS_TMP/dhcrelay.out")" 2 \
    "nak: the relay broadcast the DHCPNAK to the unit, as its broadcast bit asks"
if [ "$server" = commission ]; then
    dhcp_server_finish
else
    netns_stop "$DHCP_SERVER_PID"
fi

# Every reply that crossed the server's link, in order.
netns_stop "$tshark_pid"
tshark -r "$capture" -n -T fields -E separator='|' -e ip.dst -e udp.dstport -e dhcp.ip.relay -e dhcp.ip.your \
    -e dhcp.hw.mac_addr -e dhcp.option.dhcp -e dhcp.flags -e dhcp.option.agent_information_option.suboption \
    >"$NETNS_TMP/decoded" 2>"$NETNS_TMP/decode.err" ||
    check_failed "tshark could not read the capture: $(cat "$NETNS_TMP/decode.err")"
to_relay="$relay_address|67|$relay_address"
# commission echoes udhcpc's client identifier (RFC 6842), which tshark reads as a second hardware
# address; dnsmasq leaves it out.
udhcpc_chaddr=$udhcpc_hw
[ "$server" = commission ] && udhcpc_chaddr="$udhcpc_hw,$udhcpc_hw"
expect_file "$NETNS_TMP/decoded" "$to_relay|$ip|$NETNS_UNIT_MAC|2|0x0000|1
$to_relay|$ip|$NETNS_UNIT_MAC|5|0x0000|1
$to_relay|$udhcpc_ip|$udhcpc_chaddr|2|0x0000|1
$to_relay|$udhcpc_ip|$udhcpc_chaddr|5|0x0000|1
$to_relay|$bootp_ip|$bootp_hw||0x8000|
$to_relay|0.0.0.0|$bootp_hw|6|0x8000|1
" "the replies on the server's link (to, port, giaddr, yiaddr, chaddr, DHCP message type, flags, option 82's first suboption)"
if [ "$server" = commission ]; then
    reply=$(expected_reply "$bootp_xid" "$bootp_hw" "$bootp_ip" "$mask" "$gateway")
    # The specified reply, but for the flags at bytes 10..11 and the giaddr at bytes 24..27.
    reply="${reply:0:20}8000${reply:24:24}$(address_hex "$relay_address")${reply:56}"
    tshark -r "$capture" -n -Y "dhcp.id == 0x$bootp_xid" -T fields -e udp.payload >"$NETNS_TMP/bootp-payload" 2>/dev/null
    expect_file "$NETNS_TMP/bootp-payload" "$reply"$'\n' "bootp: the reply's bytes"
fi

finish
