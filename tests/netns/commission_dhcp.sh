#!/usr/bin/env bash
# DHCP messages of the test peer against one listed unit, each answered as RFC 2131 gives it:
# a DHCPDISCOVER gets a DHCPOFFER and a DHCPREQUEST for the unit's address a DHCPACK, byte for
# byte; a DHCPREQUEST for another address a DHCPNAK (no address, lease, mask or router); one for
# another server and a DHCPRELEASE nothing; a DHCPDECLINE undoes the configuration, so the run
# ends at --timeout with exit 1 and the summary says "no". An unlisted unit is named once. On an
# interface without an IPv4 address there is no server identifier to give: DHCP is not answered,
# once said, and BOOTP still is.
set -u
source "$(dirname "$0")/commission_lib.sh" "$@"
source "$(dirname "$0")/bootp_reply.sh"

hw=02:00:00:00:00:41 ip=192.0.2.45 mask=255.255.255.0 gateway=192.0.2.1 server=$NETNS_ADMIN_ADDRESS
stranger=02:00:00:00:5e:01

# The options as the peer sends them, from byte 240 on: a type (option 53), then 50 and 54 when
# given, then end.
options() {
    local type=$1 requested=${2:-} named=${3:-}
    printf '3501%02x' "$type"
    [ -z "$requested" ] || printf '3204%s' "$(address_hex "$requested")"
    [ -z "$named" ] || printf '3604%s' "$(address_hex "$named")"
    printf 'ff'
}

# The reply of TYPE (2 offer, 5 ack, 6 nak) to the peer's request with XID, as lower-case hex.
dhcp_reply() {
    local type=$1 xid=$2 yiaddr=$ip
    [ "$type" != 6 ] || yiaddr=0.0.0.0
    printf '%s' 02010600 "$xid" 0000 0000 "$(zeros 4)" "$(address_hex "$yiaddr")" "$(zeros 8)"
    printf '%s' "${hw//:/}" "$(zeros 10)" "$(zeros 192)" 63825363
    printf '3501%02x3604%s' "$type" "$(address_hex "$server")"
    if [ "$type" = 6 ]; then
        printf 'ff%s' "$(zeros 50)"
    else
        printf '3304ffffffff0104%s0304%sff%s' "$(address_hex "$mask")" "$(address_hex "$gateway")" "$(zeros 32)"
    fi
}

# send NAME XID HW OPTIONS: one request from the peer; its replies go to $NETNS_TMP/NAME.replies.
send() {
    peer_bootp "$1" --xid "$2" --hw "$3" --options "$4" --wait-ms 1500 ||
        check_failed "$1: the peer failed: $(cat "$NETNS_TMP/peer.err")"
}

# The payload of each reply the peer printed for NAME, a line each.
payloads() {
    awk '{ print $NF }' "$NETNS_TMP/$1.replies"
}

echo "$hw,$ip,$mask,$gateway" >"$NETNS_TMP/units.csv"
# The same messages twice: events as lines, then as JSON objects.
for run in dhcp json; do
    # Verifying keeps the run going after the DHCPACK (nothing answers the probe), so the
    # DHCPDECLINE that follows still finds it.
    commission_start "$run" --units "$NETNS_TMP/units.csv" --verify-within 60 --timeout 12 \
        $([ "$run" = json ] && echo --json)

    send "$run-discover" 00000001 "$hw" "$(options 1)"
    expect_eq "$(payloads "$run-discover")" "$(dhcp_reply 2 00000001)" "$run: discover: the DHCPOFFER"
    send "$run-other-address" 00000002 "$hw" "$(options 3 192.0.2.99 "$server")"
    expect_eq "$(payloads "$run-other-address")" "$(dhcp_reply 6 00000002)" "$run: another address: the DHCPNAK"
    send "$run-other-server" 00000003 "$hw" "$(options 3 "$ip" 192.0.2.9)"
    expect_eq "$(payloads "$run-other-server")" "" "$run: a request for another server: no reply"
    send "$run-stranger" 00000004 "$stranger" "$(options 1)"
    send "$run-stranger-again" 00000005 "$stranger" "$(options 1)"
    expect_eq "$(payloads "$run-stranger")$(payloads "$run-stranger-again")" "" "$run: an unlisted unit: no reply"
    send "$run-request" 00000006 "$hw" "$(options 3 "$ip" "$server")"
    expect_eq "$(payloads "$run-request")" "$(dhcp_reply 5 00000006)" "$run: request: the DHCPACK"
    send "$run-decline" 00000007 "$hw" "$(options 4 "$ip" "$server")"
    send "$run-release" 00000008 "$hw" "$(options 7 "" "$server")"
    expect_eq "$(payloads "$run-decline")$(payloads "$run-release")" "" "$run: decline and release: no reply"

    commission_finish "$run"
    commission_lines "$run"
    expect_eq "$CLI_STATUS" 1 "$run: exit status"
done

expect_file "$NETNS_TMP/dhcp.lines" "Serving 1 unit on UDP port 67; verifying by snmp
Offered $ip to ${hw^^} on $NETNS_ADMIN_IF
Refused 192.0.2.99 to ${hw^^} on $NETNS_ADMIN_IF (DHCPNAK): its address is $ip
Heard DHCPREQUEST from ${hw^^} on $NETNS_ADMIN_IF for the server 192.0.2.9, not this one: not answered
Heard DHCPDISCOVER from ${stranger^^} on $NETNS_ADMIN_IF: not in the list
Acknowledged $ip for ${hw^^} on $NETNS_ADMIN_IF
${hw^^} configured with $ip (DHCP)
DHCPDECLINE for $ip of ${hw^^} from 0.0.0.0 on $NETNS_ADMIN_IF not confirmed: nobody else answers there
" "dhcp: the event lines"
# Nobody else answers at the address, so the DECLINE is not believed: the unit keeps its row,
# and the run fails only for the agent that never answers.
expect_eq "$(summary_row dhcp "$hw" | sed -E 's/ [0-9]{2}:[0-9]{2}:[0-9]{2} / TIME /')" "${hw^^} $ip DHCP TIME not active no answer to the probe" \
    "dhcp: the summary row of the unit whose DECLINE was not believed"

expect_eq "$(cat "$NETNS_TMP/json.lines")" "Serving 1 unit on UDP port 67; verifying by snmp" "json: standard error"
jq -r 'select(.event != "summary" and .event != "progress") | [.event, .hw, .ip, .kind, .reason, .requested, .server, .interface] |
    map(. // "") | join("|")' "$NETNS_TMP/json.out" >"$NETNS_TMP/json.events" ||
    check_failed "json: standard output is not JSON lines: $(cat "$NETNS_TMP/json.out")"
expect_file "$NETNS_TMP/json.events" "offered|${hw^^}|$ip|DHCPDISCOVER||||$NETNS_ADMIN_IF
nak|${hw^^}|$ip|DHCPREQUEST||192.0.2.99||$NETNS_ADMIN_IF
heard|${hw^^}||DHCPREQUEST|another server||192.0.2.9|$NETNS_ADMIN_IF
heard|${stranger^^}||DHCPDISCOVER|not in the list|||$NETNS_ADMIN_IF
acknowledged|${hw^^}|$ip|DHCPREQUEST||||$NETNS_ADMIN_IF
configured|${hw^^}|$ip|DHCP||||
decline_unconfirmed|${hw^^}|$ip|DHCPDECLINE||||$NETNS_ADMIN_IF
" "json: the events"
expect_eq "$(jq -c 'select(.event == "summary") | .units | map(.configured |= test("^[0-9]{4}-"))' "$NETNS_TMP/json.out")" \
    "[{\"already_configured\":false,\"configured\":true,\"gateway\":\"$gateway\",\"hw\":\"${hw^^}\",\"ip\":\"$ip\",\"mask\":\"$mask\",\"name\":null,\"protocol\":\"DHCP\",\"reason\":{\"code\":\"no_answer\"},\"verified\":\"not_active\"}]" \
    "json: the summary"
jq -e 'select(.time | test("^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}Z$") | not)' \
    "$NETNS_TMP/json.out" >/dev/null && check_failed "json: an object without an ISO 8601 time"

# A unit whose subnet is not on the link it asks from: neither DHCP nor BOOTP is answered, one
# line says so, and its summary row.
far_hw=02:00:00:00:00:42 far_ip=198.51.100.5
echo "$far_hw,$far_ip,255.255.255.0,198.51.100.1" >"$NETNS_TMP/far.csv"
commission_start far --units "$NETNS_TMP/far.csv" --verify none --timeout 5
send far-discover 00000021 "$far_hw" "$(options 1)"
peer_bootp far-bootp --xid 00000022 --hw "$far_hw" --wait-ms 1500 || check_failed "far: the peer failed"
expect_eq "$(payloads far-discover)$(payloads far-bootp)" "" "far: no reply"
commission_finish far
commission_lines far
expect_eq "$CLI_STATUS" 1 "far: exit status"
expect_file "$NETNS_TMP/far.lines" "Serving 1 unit on UDP port 67
Not answering DHCPDISCOVER of ${far_hw^^} on $NETNS_ADMIN_IF: its address $far_ip is not in a subnet of $NETNS_ADMIN_IF
" "far: the event lines"
expect_eq "$(summary_row far "$far_hw")" "${far_hw^^} $far_ip - no - asked from outside its subnet" "far: the summary row"
expect_eq "$(tail -n 1 "$NETNS_TMP/far.out")" "Ended at the time limit: 0 of 1 configured." "far: the end line"

ip -n "$NETNS_ADMIN" addr flush dev "$NETNS_ADMIN_IF"
commission_start bare --units "$NETNS_TMP/units.csv" --verify none --timeout 10
send bare-discover 00000011 "$hw" "$(options 1)"
send bare-discover-again 00000012 "$hw" "$(options 1)"
expect_eq "$(payloads bare-discover)$(payloads bare-discover-again)" "" "bare: no reply to DHCP"
peer_bootp bare-bootp --xid 00000013 --hw "$hw" --replies 5 --wait-ms 3000 || check_failed "bare: BOOTP got no reply"
expect_eq "$(payloads bare-bootp | sort -u)" "$(expected_reply 00000013 "$hw" "$ip" "$mask" "$gateway")" "bare: the BOOTP reply"
commission_finish bare
commission_lines bare
expect_eq "$CLI_STATUS" 0 "bare: exit status"
expect_file "$NETNS_TMP/bare.lines" "Serving 1 unit on UDP port 67
DHCP needs an IPv4 address on $NETNS_ADMIN_IF: answering only BOOTP there
Replied to the BOOTP request of ${hw^^} on $NETNS_ADMIN_IF with $ip: 5 of 5 sends went out
${hw^^} configured with $ip (BOOTP)
" "bare: the event lines"

finish
