#!/usr/bin/env bash
# Only another host can be the unit. An ordinary user of the admin host sends the unit's request
# (34 bytes, the unit's hardware address at bytes 28 to 33) to port 67 over the loopback and to
# the host's own address on the unit link: no such datagram is answered, each counts as an
# attempt that did not match, and 101 of them end the exchange as 101 other datagrams do (exit
# status 1, no message, no reply). A unit's request behind a few of them is answered. An address
# the host takes while the exchange waits is its own at once: the unit's request sent from it to
# the subnet's broadcast address comes in on the unit link, and is still not the unit's.
set -u
source "$(dirname "$0")/bootp_lib.sh" "$@"

configure=(--ip "$UNIT_IP" --mask "$UNIT_MASK" --gateway "$UNIT_GW" --hw "$UNIT_HW")

# local_requests COUNT: COUNT copies of the unit's request from the user nobody, to 127.0.0.1 and
# to 192.0.2.1 in turn, each through a new socket of bash's /dev/udp, written by dd in one piece
# (printf would write it in parts at each newline byte).
local_requests() {
    local request='\x01' i
    for ((i = 1; i < 28; i++)); do
        request+='\x00'
    done
    request+="\\x${UNIT_HW//:/\\x}"
    ip netns exec "$NETNS_ADMIN" setpriv --reuid=nobody --regid=nogroup --clear-groups bash -c '
        for ((i = 0; i < $1; i++)); do
            if ((i % 2 == 0)); then to=127.0.0.1; else to=$2; fi
            printf "$3" | dd bs=34 count=1 iflag=fullblock status=none >"/dev/udp/$to/67" || exit 1
        done' local-requests "$1" "$NETNS_ADMIN_ADDRESS" "$request" ||
        check_failed "the user nobody could not send to port 67"
}

# The unit side only listens: nothing may reach it.
cli_start local-only "${configure[@]}"
peer_start local-only-unit --count 0 --wait-ms 16000
local_requests 101
cli_finish local-only
expect_eq "$CLI_STATUS" 1 "101 local requests: exit status"
# The datagrams passed over are named in lines of their own; the progress lines are these.
expect_file <(grep -v '^Ignored ' "$NETNS_TMP/local-only.err") "$(answered_progress 101 "$UNIT_HW" | head -n 101)"$'\n' \
    "101 local requests: standard error"
expect_file "$NETNS_TMP/local-only.out" "" "101 local requests: standard output"
netns_stop "$PEER_PID"
expect_file "$NETNS_TMP/local-only-unit.replies" "" "101 local requests: what reached the unit end"

cli_start behind-local "${configure[@]}"
local_requests 3
peer behind-local --hw "$UNIT_HW" --xid 0bad0bad --wait-ms 2000
cli_finish behind-local
expect_eq "$CLI_STATUS" 0 "the unit behind 3 local requests: exit status"
expect_file "$NETNS_TMP/behind-local.replies" \
    "$(expected_replies 5 "$NETNS_ADMIN_ADDRESS" "$NETNS_UNIT_IF" \
        "$(expected_reply 0bad0bad "$UNIT_HW" "$UNIT_IP" "$UNIT_MASK" "$UNIT_GW")")"$'\n' \
    "the unit behind 3 local requests: replies"
expect_file <(grep -v '^Ignored ' "$NETNS_TMP/behind-local.err") "$(answered_progress 4 "$UNIT_HW")"$'\n' \
    "the unit behind 3 local requests: standard error"

cli_start gained-address "${configure[@]}"
ip -n "$NETNS_ADMIN" addr add 192.0.2.77/24 dev "$NETNS_ADMIN_IF"
python=/usr/bin/python3
timeout 10 ip netns exec "$NETNS_ADMIN" setpriv --reuid=nobody --regid=nogroup --clear-groups "$python" -c '
import socket, sys
request = bytearray(300)
request[0:4] = b"\x01\x01\x06\x00"
request[28:34] = bytes.fromhex(sys.argv[1].replace(":", ""))
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
s.bind(("192.0.2.77", 0))
s.sendto(bytes(request), ("192.0.2.255", 67))
' "$UNIT_HW" || check_failed "the user nobody could not send from 192.0.2.77"
peer gained-address --hw "$UNIT_HW" --xid 0bad0bad --wait-ms 2000
cli_finish gained-address
expect_eq "$CLI_STATUS" 0 "a request from an address taken during the wait: exit status"
expect_file "$NETNS_TMP/gained-address.err" \
    "$(answered_progress 2 "$UNIT_HW" "1=Ignored a BOOTP request from ${UNIT_HW^^} on $NETNS_ADMIN_IF: sent by this host")"$'\n' \
    "a request from an address taken during the wait: standard error"

finish
