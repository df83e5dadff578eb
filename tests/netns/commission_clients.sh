#!/usr/bin/env bash
# A real client as the unit: it takes exactly the address, mask and router that commission holds
# for it, and commission, verifying by SNMP, finds it active at that address through an snmpd
# there, ends by itself with exit 0 and names the protocol the client spoke in its summary.
#     commission_clients.sh CLI PEER FD_AUDIT CLIENT    (CLIENT as dhcp_client_units.sh names it)
set -u
client=$4
source "$(dirname "$0")/commission_lib.sh" "$1" "$2" "$3"
source "$(dirname "$0")/dhcp_client_units.sh"
source "$(dirname "$0")/snmpd_unit.sh"
netns_require unshare snmpd ss
case $client in
    dhclient) netns_require dhclient ;;
    dhcpcd-*) netns_require dhcpcd ;;
    udhcpc) netns_require busybox ;;
esac

# A mask other than the /24 that a client would guess for the address without the option, and
# a router other than the server. dhclient and dhcpcd's BOOTP read a plain file; udhcpc and
# dhcpcd's DHCP a spreadsheet's export: named columns in another order, ';', CRLF, the mask as a
# prefix length, and a name, which the lines and the summary then carry.
hw=02:00:00:00:00:31 ip=192.0.2.40
case $client in
    udhcpc | dhcpcd-dhcp)
        mask=255.255.255.192 prefix=26 gateway=192.0.2.62 name="hall 3; pump 7"
        printf 'Device;Router;IP Address;Prefix;MAC Address\r\n"%s";%s;%s;/%s;%s\r\n' \
            "$name" "$gateway" "$ip" "$prefix" "$hw" >"$NETNS_TMP/units.csv" ;;
    *)
        mask=255.255.255.128 prefix=25 gateway=192.0.2.126 name=""
        echo "$hw,$ip,$mask,$gateway" >"$NETNS_TMP/units.csv" ;;
esac
# The unit as the lines name it, and the summary row's last column.
unit="${hw^^}${name:+ ($name)}"
name_column="${name:+ $name}"
protocol=DHCP
[ "$(client_unit_kind "$client")" = BOOTP ] && protocol=BOOTP

# What the client was told, a line per lease.
told="$NETNS_TMP/told"

commission_start "$client" --units "$NETNS_TMP/units.csv" --verify-within 30
client_unit_start "$client" "$hw" 60 "$(client_unit_recorder "$told")"
if netns_await_text "$told" "ip=" 30; then
    expect_eq "$(head -n 1 "$told")" "ip=$ip mask=$mask routers=$gateway" "what $client was told"
    # The clients that leave the address to their script get it here, as their script would.
    ip -n "$NETNS_UNIT" addr replace "$ip/$prefix" dev "$NETNS_UNIT_IF"
    if [ "$client" = dhcpcd-dhcp ]; then
        # dhcpcd -N renews: a DHCPREQUEST with ciaddr set, whose DHCPACK must come to ciaddr by
        # unicast (RFC 2131 4.1); dhcpcd reads it on a socket bound to its address and would not
        # see a broadcast one. It is asked in the client's own mount namespace, where its control
        # socket is.
        dhcpcd_pid=$(ps -o pid= --ppid "$CLIENT_PID" | tr -d ' ')
        acknowledged=$(grep -c "acknowledged $ip from" "$NETNS_TMP/clients/$client.log")
        nsenter --target "$dhcpcd_pid" --mount --net --uts dhcpcd -4 -N "$NETNS_UNIT_IF" \
            >"$NETNS_TMP/renew.out" 2>&1 || check_failed "dhcpcd -N failed: $(cat "$NETNS_TMP/renew.out")"
        left=100
        until [ "$(grep -c "acknowledged $ip from" "$NETNS_TMP/clients/$client.log")" -gt "$acknowledged" ] ||
            [ "$left" -eq 0 ]; do
            sleep 0.1
            left=$((left - 1))
        done
        grep -q "renewing lease of $ip" "$NETNS_TMP/clients/$client.log" ||
            check_failed "dhcpcd did not renew: $(cat "$NETNS_TMP/clients/$client.log")"
        [ "$left" -gt 0 ] ||
            check_failed "dhcpcd never took the DHCPACK to its renewal: $(cat "$NETNS_TMP/clients/$client.log")"
    fi
    snmpd_unit_start 60 "$ip" || check_failed "snmpd did not start at $ip: $(cat "$NETNS_TMP/snmpd/snmpd.out")"
else
    check_failed "$client never took a lease: $(cat "$NETNS_TMP/clients/$client.log")"
fi
commission_finish "$client"
commission_lines "$client"
expect_eq "$CLI_STATUS" 0 "commission's exit status"
row_pattern="^${hw^^} $ip $protocol [0-9:]{8} active$name_column\$"
[[ $(summary_row "$client" "$hw") =~ $row_pattern ]] ||
    check_failed "the summary row is not '${hw^^} $ip $protocol TIME active$name_column': $(cat "$NETNS_TMP/$client.out")"
grep -qxF "$unit configured with $ip ($protocol)" "$NETNS_TMP/$client.lines" ||
    check_failed "no line saying the unit was configured: $(cat "$NETNS_TMP/$client.lines")"
if [ "$protocol" = DHCP ]; then
    grep -qxF "Offered $ip to $unit on $NETNS_ADMIN_IF" "$NETNS_TMP/$client.lines" ||
        check_failed "no offer line: $(cat "$NETNS_TMP/$client.lines")"
    grep -qxF "Acknowledged $ip for $unit on $NETNS_ADMIN_IF" "$NETNS_TMP/$client.lines" ||
        check_failed "no acknowledgement line: $(cat "$NETNS_TMP/$client.lines")"
fi
grep -qxF "$unit at $ip is active" "$NETNS_TMP/$client.lines" ||
    check_failed "no line saying the unit is active: $(cat "$NETNS_TMP/$client.lines")"
netns_stop "$CLIENT_PID"

finish
