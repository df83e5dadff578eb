#!/usr/bin/env bash
# Relay agent information longer than a 300-byte reply holds: a relay in a namespace of its own
# (scapy writes the requests, relayed_request.py) sends DHCP requests with option 82 of 40 and
# of 255 bytes, as switches that put their name in the remote-id do, and option 61 beside it.
# tshark on the relay's server-side link sees each reply come back with 82 and 61 byte for byte,
# 82 the last, the reply grown past 300 bytes but not past 576 (or the request's option 57); where
# both options cannot fit, 61 is left out and commission says so in a line. A relayed BOOTP request
# with a 255-byte 82 gets it back after the specified reply's router, grown the same way.
#     relay_long_options.sh CLI PEER FD_AUDIT
set -u
WRENSET_CLI=$1
WRENSET_FD_AUDIT_LIB=$3
source "$(dirname "$0")/netns.sh"
source "$(dirname "$0")/checks.sh"
source "$(dirname "$0")/dhcp_server.sh"
# Debian's own python3, which python3-scapy is installed for, whatever else PATH holds.
python=/usr/bin/python3
netns_require tshark "$python"
"$python" -c 'import scapy.layers.dhcp' 2>/dev/null || netns_skip "needs python3-scapy"

netns_setup relay
relay_address=198.51.100.1
netns_capture_relay_replies
capture=$NETNS_CAPTURE
tshark_pid=$NETNS_CAPTURE_PID

hex() { printf '%s' "$1" | od -An -tx1 -v | tr -d ' \n'; }
# Option 82 of `length` bytes: the port as circuit id, then the switch's name as remote id.
agent_information() {
    local length=$1 circuit="Gi1/0/7"
    local name_length=$((length - 2 - ${#circuit} - 2))
    printf '01%02x%s02%02x%s' "${#circuit}" "$(hex "$circuit")" "$name_length" \
        "$(hex "$(printf 'access-switch-%0*d' $((name_length - 14)) 0)")"
}
# A client identifier of `length` bytes: type 0 and a name.
client_identifier() { printf '00%s' "$(hex "$(printf 'unit-%0*d' $(($1 - 6)) 0)")"; }

hw=0a:1b:2c:3d:4e:81 ip=198.51.100.81 mask=255.255.255.0

# One exchange through the relay. ROW: xid | message type (bootp: none) | option 82 bytes |
# option 61 bytes | option 57 | option 50 | the reply's options expected, in order | its limit.
exchange() {
    local xid type agent_length identifier_length max_size requested expected limit agent identifier
    IFS='|' read -r xid type agent_length identifier_length max_size requested expected limit <<<"$1"
    agent=$(agent_information "$agent_length")
    identifier=$(client_identifier "$identifier_length")
    netns_start 20 "$NETNS_RELAY" "$python" "$(dirname "$0")/relayed_request.py" "$NETNS_ADMIN_ADDRESS" \
        "$relay_address" "$hw" "$xid" "$type" "$agent" "$identifier" "$max_size" "${requested:--}" \
        >"$NETNS_TMP/$xid.reply" 2>"$NETNS_TMP/$xid.err"
    if netns_wait "$NETNS_PID" 20; then
        printf '%s\n' "$xid|$expected|$limit|$identifier|$agent" >>"$NETNS_TMP/sent"
    else
        check_failed "$xid: no reply came back to the relay: $(cat "$NETNS_TMP/$xid.err" "$DHCP_SERVER_ERR")"
    fi
}

# DHCP, ended by the DHCPACK that configures the unit.
dhcp_server_start commission 60 "$hw" "$ip" "$mask" "$relay_address" --verify none
exchange "82a00040|discover|40|7|0||53 54 51 1 3 61 82|576"
exchange "82a00255|discover|255|7|0||53 54 51 1 3 61 82|576"
exchange "82a0ff00|discover|255|255|0||53 54 51 1 3 82|576"
exchange "82a01000|discover|255|255|1000||53 54 51 1 3 61 82|1000"
exchange "82a0ac00|request|40|7|0|$ip|53 54 51 1 3 61 82|576"
dhcp_server_finish
expect_eq "$CLI_STATUS" 0 "dhcp: commission's exit status"
expect_eq "$(grep -c 'left out' "$DHCP_SERVER_ERR")" 1 "dhcp: the lines that tell of an option left out"
grep -q "Option 61 (257 bytes) left out of the DHCPOFFER to ${hw^^} on $NETNS_ADMIN_IF through the relay $relay_address: the reply would exceed 576 bytes" \
    "$DHCP_SERVER_ERR" || check_failed "dhcp: no line tells of option 61 left out: $(cat "$DHCP_SERVER_ERR")"

# BOOTP: the specified reply with the echo after its router, grown the same way; 61 is not echoed.
dhcp_server_start commission 60 "$hw" "$ip" "$mask" "$relay_address" --verify none
exchange "82b00255|bootp|255|7|0||1 3 82|576"
dhcp_server_finish
expect_eq "$CLI_STATUS" 0 "bootp: commission's exit status"

# What crossed the server's link, as tshark reads it, once the last reply is in the capture file.
last_xid=$(tail -n 1 "$NETNS_TMP/sent" | cut -d '|' -f 1)
for ((left = 100; left > 0; left--)); do
    [ -n "$(tshark -r "$capture" -n -Y "dhcp.id == 0x$last_xid" -T fields -e dhcp.id 2>/dev/null)" ] && break
    sleep 0.1
done
netns_stop "$tshark_pid"
while IFS='|' read -r xid expected limit identifier agent; do
    tshark -r "$capture" -n -Y "dhcp.id == 0x$xid" -T fields -E separator='|' -E aggregator=' ' -e udp.length \
        -e dhcp.option.type -e dhcp.option.value -e dhcp.option.end >"$NETNS_TMP/$xid.decoded" \
        2>"$NETNS_TMP/decode.err" || check_failed "tshark could not read the capture: $(cat "$NETNS_TMP/decode.err")"
    # A reply the rate held back was asked for again: the first one counts.
    IFS='|' read -r udp_length types values end <"$NETNS_TMP/$xid.decoded"
    length=$((udp_length - 8))
    [ "$length" -gt 300 ] && [ "$length" -le "$limit" ] ||
        check_failed "$xid: the reply is $length bytes, not more than 300 and at most $limit"
    read -r -a type_list <<<"$types"
    read -r -a value_list <<<"$values"
    # tshark lists the end option among the types as 0, and says it was there by itself.
    options=()
    for ((n = 0; n < ${#type_list[@]}; n++)); do
        [ "${type_list[n]}" = 0 ] && continue
        options+=("${type_list[n]}")
        case ${type_list[n]} in
            61) expect_eq "${value_list[n]:-}" "$identifier" "$xid: option 61 as the client sent it" ;;
            82) expect_eq "${value_list[n]:-}" "$agent" "$xid: option 82 as the relay added it" ;;
        esac
    done
    expect_eq "${options[*]}" "$expected" "$xid: the reply's options in order, 82 the last"
    expect_eq "${end%% *}" 255 "$xid: the end option"
    # The relay took the reply whole from its socket, as long as the wire carried it.
    expect_eq "$(($(head -c -1 "$NETNS_TMP/$xid.reply" | wc -c) / 2))" "$length" "$xid: the reply the relay read"
done <"$NETNS_TMP/sent"

finish
