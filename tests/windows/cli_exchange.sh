#!/usr/bin/env bash
# wrenset-cli.exe under Wine against the same peers as on Linux: the admin side has a second
# link (the uplink) that holds the default route, so a reply that followed the routing table
# would miss the unit.
#     cli_exchange.sh CLI_EXE PEER
# CLI_EXE is the Windows wrenset-cli.exe, PEER the Linux wrenset-test-peer.
set -u
WRENSET_CLI_EXE=$1
WRENSET_PEER=$2
for _file in "$WRENSET_CLI_EXE" "$WRENSET_PEER"; do
    [ -f "$_file" ] || { echo "FAIL: no such file '$_file' (arguments: CLI_EXE PEER)" >&2; exit 1; }
done
here=$(dirname "$0")
source "$here/../netns/netns.sh"
source "$here/../netns/checks.sh"
source "$here/../netns/bootp_reply.sh"
source "$here/../netns/snmpd_unit.sh"

UNIT_HW=0a:1b:2c:3d:4e:5f
UNIT_IP=192.0.2.50
UNIT_MASK=255.255.255.0
UNIT_GW=192.0.2.1
configure=(configure --ip "$UNIT_IP" --mask "$UNIT_MASK" --gateway "$UNIT_GW" --hw "$UNIT_HW")

netns_require wine wineserver ss snmpd script
netns_setup uplink
source "$here/wine_lib.sh"
wine_require
wine_prefix "$NETNS_ADMIN"

# cli NAME PORT ARGS...: starts wrenset-cli.exe in the admin namespace and returns once its
# socket on PORT exists there, so that nothing is sent before the program listens inside it.
cli() {
    local name=$1 port=$2
    shift 2
    wine_start 60 "$NETNS_ADMIN" "$name" "$WRENSET_CLI_EXE" "$@"
    CLI_PID=$WINE_PID
    if ! wine_await_socket "$NETNS_ADMIN" "$port" 30; then
        cat "$NETNS_TMP/$name.err" >&2
        netns_fail "$name: no socket on port $port inside $NETNS_ADMIN"
    fi
}

# cli_end NAME: waits for the run and sets CLI_STATUS; its output, checked for CR LF line ends,
# is left with LF ends.
cli_end() {
    CLI_STATUS=0
    netns_wait "$CLI_PID" 40 || CLI_STATUS=$?
    [ "$CLI_STATUS" -ne 124 ] || check_failed "$1: wrenset-cli.exe did not end in time"
    wine_crlf "$NETNS_TMP/$1.out" "$NETNS_TMP/$1.err"
}

# peer NAME NAMESPACE DEVICE BOOTP-ARGS...: the test peer's BOOTP client on DEVICE in NAMESPACE,
# to its end; what it received goes to $NETNS_TMP/NAME.replies.
peer() {
    local name=$1 namespace=$2 device=$3
    shift 3
    timeout 60 ip netns exec "$namespace" "$WRENSET_PEER" bootp --device "$device" "$@" \
        >"$NETNS_TMP/$name.replies" 2>"$NETNS_TMP/$name.peer-err"
}

# listener NAME NAMESPACE DEVICE: a BOOTP client that sends nothing and captures what reaches
# DEVICE for a few seconds; sets LISTENER_PID.
listener() {
    netns_start 30 "$2" "$WRENSET_PEER" bootp --device "$3" --count 0 --wait-ms 6000 \
        >"$NETNS_TMP/$1.replies" 2>"$NETNS_TMP/$1.peer-err"
    LISTENER_PID=$NETNS_PID
    netns_await_text "$NETNS_TMP/$1.peer-err" "sent 0 request(s)" 10 || netns_fail "$1: the listener never started"
}

replies_for() {
    expected_replies 5 "$1" "$2" "$(expected_reply "$3" "$UNIT_HW" "$UNIT_IP" "$UNIT_MASK" "$UNIT_GW")"
}

# 1. The reply leaves by the interface of the request, not by the default route.
route=$(ip -n "$NETNS_ADMIN" -4 route get 255.255.255.255 2>&1)
[[ $route == *"dev $NETNS_ADMIN_UPLINK_IF"* ]] || netns_fail "255.255.255.255 should route out of the uplink: $route"
listener decoy-uplink "$NETNS_UPLINK" "$NETNS_UPLINK_IF"
cli decoy 67 "${configure[@]}"
peer decoy "$NETNS_UNIT" "$NETNS_UNIT_IF" --hw "$UNIT_HW" --xid 13572468 --wait-ms 2000
cli_end decoy
expect_eq "$CLI_STATUS" 0 "decoy route: exit status"
expect_file "$NETNS_TMP/decoy.replies" "$(replies_for "$NETNS_ADMIN_ADDRESS" "$NETNS_UNIT_IF" 13572468)"$'\n' \
    "decoy route: replies on the unit link"
expect_file "$NETNS_TMP/decoy.err" "Waiting for the BOOTP request of ${UNIT_HW^^} on UDP port 67 (attempt 1 of 101)
Reply sent to 255.255.255.255 port 68 via $NETNS_ADMIN_IF: 5 of 5 sends went out
" "decoy route: standard error"
netns_wait "$LISTENER_PID" 15 || check_failed "decoy route: the uplink listener failed"
expect_file "$NETNS_TMP/decoy-uplink.replies" "" "decoy route: what reached the uplink"

# 2. --interface takes the adapter's name as Windows shows it (under Wine, the Linux name): a
# matching request on the other link goes unheard, the one on the named link is answered there.
# Windows has no link events to wait on beside the socket, which the program says first.
cli named 67 "${configure[@]}" --interface "$NETNS_ADMIN_UPLINK_IF"
peer named-unheard "$NETNS_UNIT" "$NETNS_UNIT_IF" --hw "$UNIT_HW" --xid 0000dead --wait-ms 1500
peer named "$NETNS_UPLINK" "$NETNS_UPLINK_IF" --hw "$UNIT_HW" --xid 600d600d --wait-ms 2000
cli_end named
expect_eq "$CLI_STATUS" 0 "--interface: exit status"
expect_file "$NETNS_TMP/named.replies" "$(replies_for 198.51.100.1 "$NETNS_UPLINK_IF" 600d600d)"$'\n' \
    "--interface: replies on the named link"
expect_file "$NETNS_TMP/named-unheard.replies" "" "--interface: what reached the other link"
expect_file "$NETNS_TMP/named.err" "wrenset-cli: interface changes are not followed on this system: if the adapter of $NETNS_ADMIN_UPLINK_IF is unplugged and plugged in again, start the command again
Waiting for the BOOTP request of ${UNIT_HW^^} on UDP port 67, interface $NETNS_ADMIN_UPLINK_IF (attempt 1 of 101)
Reply sent to 255.255.255.255 port 68 via $NETNS_ADMIN_UPLINK_IF: 5 of 5 sends went out
" "--interface: standard error"

# 3. Port 67 held by another program: the step, the error's name (WSAEADDRINUSE is not in the
# table) and the hint, and nothing sent.
netns_start 60 "$NETNS_ADMIN" "$WRENSET_PEER" hold --port 67 --seconds 60 >"$NETNS_TMP/holder.out" 2>&1
holder=$NETNS_PID
netns_await_text "$NETNS_TMP/holder.out" "holding UDP port 67" 10 || netns_fail "the holder never bound port 67"
wine_start 60 "$NETNS_ADMIN" held "$WRENSET_CLI_EXE" "${configure[@]}"
CLI_PID=$WINE_PID
cli_end held
expect_eq "$CLI_STATUS" 1 "port 67 held: exit status"
expect_file "$NETNS_TMP/held.err" "Bind error
Unrecognized Error
wrenset-cli: another program holds UDP port 67, often a DHCP server
" "port 67 held: standard error"
netns_stop "$holder"

# 4. Verify: net-snmp's agent on the unit end answers; at an address where nobody answers, the
# unit is not active.
netns_unit_address 192.0.2.2/24
snmpd_unit_start 60 192.0.2.2 || netns_fail "snmpd never listened"
# name | address | exit status | standard output
while IFS='|' read -r name address status verdict; do
    wine_start 60 "$NETNS_ADMIN" "$name" "$WRENSET_CLI_EXE" verify --ip "$address"
    CLI_PID=$WINE_PID
    cli_end "$name"
    expect_eq "$CLI_STATUS" "$status" "$name: exit status"
    expect_file "$NETNS_TMP/$name.out" "$verdict"$'\n' "$name: standard output"
    expect_file "$NETNS_TMP/$name.err" "" "$name: standard error"
done <<'ROWS'
verify-active|192.0.2.2|0|The Unit is Active
verify-silent|192.0.2.3|1|The Unit is not Active
ROWS
expect_eq "$(grep -cF "Connection from UDP: [$NETNS_ADMIN_ADDRESS]:10001->[192.0.2.2]:161" "$SNMPD_LOG")" 1 \
    "requests from port 10001 that reached snmpd"
netns_stop "$SNMPD_PID"

# 5. Ctrl+C during the wait: Wine hands SIGINT to the program as the console's CTRL_C_EVENT. The
# exit status is Linux's for Ctrl+C, and nothing is printed after the waiting line, as on Linux.
cli interrupted 67 "${configure[@]}"
netns_await_text "$NETNS_TMP/interrupted.err" "(attempt 1 of 101)" 20 || netns_fail "Ctrl+C: configure never waited"
kill -INT "$CLI_PID"
cli_end interrupted
expect_eq "$CLI_STATUS" 130 "Ctrl+C: exit status"
expect_file "$NETNS_TMP/interrupted.err" "Waiting for the BOOTP request of ${UNIT_HW^^} on UDP port 67 (attempt 1 of 101)
" "Ctrl+C: standard error"

# 6. An adapter whose name is not ASCII, typed in another case: the uplink renamed in its
# namespace. The argument reaches the program as UTF-16 and is matched as Windows matches names;
# the program names the adapter as the system does. Wine keeps the names it has seen for as long
# as its server runs, so the server starts again after the renaming.
unicode_if=$'w\xc3\xa9'0
ip -n "$NETNS_ADMIN" link set dev "$NETNS_ADMIN_UPLINK_IF" down
ip -n "$NETNS_ADMIN" link set dev "$NETNS_ADMIN_UPLINK_IF" name "$unicode_if" || netns_fail "cannot rename the uplink"
ip -n "$NETNS_ADMIN" link set dev "$unicode_if" up
wine_stop_servers
wine_prefix "$NETNS_ADMIN"
cli unicode 67 "${configure[@]}" --interface $'W\xc3\x89'0
peer unicode-unheard "$NETNS_UNIT" "$NETNS_UNIT_IF" --hw "$UNIT_HW" --xid 0000beef --wait-ms 1500
peer unicode "$NETNS_UPLINK" "$NETNS_UPLINK_IF" --hw "$UNIT_HW" --xid 0e0e0e0e --wait-ms 2000
cli_end unicode
expect_eq "$CLI_STATUS" 0 "non-ASCII --interface: exit status"
expect_file "$NETNS_TMP/unicode.replies" "$(replies_for 198.51.100.1 "$NETNS_UPLINK_IF" 0e0e0e0e)"$'\n' \
    "non-ASCII --interface: replies on the named link"
expect_file "$NETNS_TMP/unicode-unheard.replies" "" "non-ASCII --interface: what reached the other link"
expect_file "$NETNS_TMP/unicode.err" "wrenset-cli: interface changes are not followed on this system: if the adapter of "$'W\xc3\x89'"0 is unplugged and plugged in again, start the command again
Waiting for the BOOTP request of ${UNIT_HW^^} on UDP port 67, interface "$'W\xc3\x89'"0 (attempt 1 of 101)
Reply sent to 255.255.255.255 port 68 via $unicode_if: 5 of 5 sends went out
" "non-ASCII --interface: standard error"

# 7. A console: under a pseudo-terminal Wine gives the program a console, whose lines it writes as
# UTF-16, and the terminal shows them in UTF-8. A name typed outside the ANSI code page (Greek
# beside Latin) comes back as typed, not as '?' or an escaped byte.
typed=$'n\xc3\xa9\xce\x94'
ip netns exec "$NETNS_ADMIN" env "${WINE_ENV[@]}" timeout 60 \
    script -qec "wine '$WRENSET_CLI_EXE' ${configure[*]} --interface '$typed'" /dev/null \
    </dev/null >"$NETNS_TMP/console.tty" 2>&1
grep -qF "wrenset-cli: no such interface '$typed'" "$NETNS_TMP/console.tty" ||
    check_failed "console: the typed name did not come back as typed: $(head -c 120 "$NETNS_TMP/console.tty" | od -An -c | head -n 3)"

finish
