#!/usr/bin/env bash
# A local user with no privilege and no group sends a listed unit's BOOTP request and DHCPDISCOVER
# to the subnet's broadcast address on port 67: the datagrams arrive on the link, not on lo, from
# this host's own address. commission answers neither and says nothing of them; listen shows them
# marked as from this host. The unit itself, asking from its own side, is then served.
set -u
source "$(dirname "$0")/commission_lib.sh" "$@"
netns_require setpriv jq
python=/usr/bin/python3
[ -x "$python" ] || netns_skip "needs $python"

hw=02:00:00:00:00:51
ip=192.0.2.51

# local_send NAME: as nobody, without groups, inside the admin namespace: a BOOTP request, then a
# DHCPDISCOVER, of the unit's hardware address to 192.0.2.255:67.
local_send() {
    netns_check "$NETNS_ADMIN"
    timeout 10 ip netns exec "$NETNS_ADMIN" setpriv --reuid=nobody --regid=nogroup --clear-groups \
        "$python" -c '
import socket, sys
hw = bytes.fromhex(sys.argv[1].replace(":", ""))
def request(options):
    d = bytearray(300)
    d[0:4] = b"\x01\x01\x06\x00"
    d[4:8] = b"\x0b\xad\xf0\x0d"
    d[28:34] = hw
    d[236:240] = b"\x63\x82\x53\x63"
    d[240:240 + len(options)] = options
    return bytes(d)
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
for options in (b"\xff", b"\x35\x01\x01\xff"):
    s.sendto(request(options), ("192.0.2.255", 67))
' "$hw" 2>>"$NETNS_TMP/$1.send" || check_failed "$1: the local user could not send: $(cat "$NETNS_TMP/$1.send")"
}

# listen shows them, marked, as lines and as JSON.
for mode in lines json; do
    option=()
    [ "$mode" = lines ] || option=(--json)
    netns_start 30 "$NETNS_ADMIN" env LD_PRELOAD="$WRENSET_FD_AUDIT_LIB" WRENSET_FD_AUDIT="$AUDIT_DIR/listen_$mode" \
        "$WRENSET_CLI" listen --count 2 "${option[@]}" >"$NETNS_TMP/listen_$mode.out" 2>"$NETNS_TMP/listen_$mode.err"
    CLI_PID=$NETNS_PID
    netns_await_text "$NETNS_TMP/listen_$mode.err" "Listening on UDP port 67" 10 || netns_fail "listen never listened"
    local_send "listen_$mode"
    commission_finish "listen_$mode"
    expect_eq "$CLI_STATUS" 0 "listen $mode: exit status"
done
expect_eq "$(grep -c " ${hw^^} .*(from this host)$" "$NETNS_TMP/listen_lines.out")" 2 \
    "listen: both lines marked as from this host"
grep -q "^[0-9:.]* $NETNS_ADMIN_IF " "$NETNS_TMP/listen_lines.out" ||
    check_failed "listen: they came in on $NETNS_ADMIN_IF: $(cat "$NETNS_TMP/listen_lines.out")"
expect_eq "$(jq -r '[.kind, .from_this_host] | join(" ")' "$NETNS_TMP/listen_json.out")" "BOOTP true
DHCPDISCOVER true" "listen --json: both marked"

# commission: nothing for the local user's datagrams, the unit served when it asks.
commission_start local --hw "$hw" --ip "$ip" --mask 255.255.255.0 --gateway 192.0.2.1 --verify none --timeout 30
local_send local
sleep 1
commission_lines local
expect_eq "$(grep -v '^Serving ' "$NETNS_TMP/local.lines")" "" "commission: nothing said of the local user's datagrams"
peer_bootp local --hw "$hw" --replies 5 --wait-ms 3000 || check_failed "the unit got no reply"
commission_finish local
commission_lines local
expect_eq "$CLI_STATUS" 0 "commission: exit status"
expect_eq "$(grep -c "^Replied to the BOOTP request of ${hw^^} on $NETNS_ADMIN_IF " "$NETNS_TMP/local.lines")" 1 \
    "commission: the one reply, to the unit"

finish
