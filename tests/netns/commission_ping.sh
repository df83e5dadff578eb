#!/usr/bin/env bash
# --verify ping: where net.ipv4.ping_group_range allows the ICMP datagram socket, a unit that
# answers echo requests at its new address is active and one that does not is not; where it
# forbids the socket (the kernel's default, "1 0"), the run says so at start and exits 2 before
# serving anything.
set -u
source "$(dirname "$0")/commission_lib.sh" "$@"

hw=02:00:00:00:00:21 ip=192.0.2.31 silent_hw=02:00:00:00:00:22 silent_ip=192.0.2.32
printf '%s,%s\n%s,%s\n' "$hw" "$ip" "$silent_hw" "$silent_ip" >"$NETNS_TMP/units.csv"

# The kernel's default in a new namespace forbids the socket to every group.
ip netns exec "$NETNS_ADMIN" sysctl -q -w net.ipv4.ping_group_range="1 0"
commission_launch forbidden --units "$NETNS_TMP/units.csv" --mask 255.255.255.0 --gateway 192.0.2.1 --verify ping
commission_finish forbidden
expect_eq "$CLI_STATUS" 2 "forbidden: exit status"
expect_file "$NETNS_TMP/forbidden.err" "wrenset-cli: --verify ping needs an ICMP datagram socket, and net.ipv4.ping_group_range (1 0) does not allow one to this user's groups
" "forbidden: standard error"
expect_file "$NETNS_TMP/forbidden.out" "" "forbidden: standard output"

ip netns exec "$NETNS_ADMIN" sysctl -q -w net.ipv4.ping_group_range="0 2147483647"
# The unit answers echo requests at its address from its own hardware address; nothing answers
# at the other. It holds the address from the start, so it is served on request only without
# the address check.
netns_unit_device "$hw" "$ip/24"
commission_start allowed --units "$NETNS_TMP/units.csv" --mask 255.255.255.0 --gateway 192.0.2.1 --verify ping \
    --verify-within 5 --no-address-check
peer_bootp allowed0 --hw "$hw" --replies 5 --wait-ms 3000 || check_failed "allowed: $hw got no reply"
peer_bootp allowed1 --hw "$silent_hw" --replies 5 --wait-ms 3000 || check_failed "allowed: $silent_hw got no reply"
commission_finish allowed
commission_lines allowed
expect_eq "$CLI_STATUS" 1 "allowed: exit status"
[[ $(summary_row allowed "$hw") == "${hw^^} $ip BOOTP "*" active" ]] ||
    check_failed "allowed: the row of the unit that answers: $(summary_row allowed "$hw")"
[[ $(summary_row allowed "$silent_hw") == "${silent_hw^^} $silent_ip BOOTP "*" not active no answer to the probe" ]] ||
    check_failed "allowed: the row of the silent unit: $(summary_row allowed "$silent_hw")"
grep -qx "${silent_hw^^} at $silent_ip is not active: no answer to the probe within 5 s" "$NETNS_TMP/allowed.lines" ||
    check_failed "allowed: no line saying the silent unit is not active: $(cat "$NETNS_TMP/allowed.err")"
grep -qx "Serving 2 units on UDP port 67; verifying by ping" "$NETNS_TMP/allowed.lines" ||
    check_failed "allowed: no line saying what it serves: $(cat "$NETNS_TMP/allowed.err")"

finish
