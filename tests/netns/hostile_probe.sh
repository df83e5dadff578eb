#!/usr/bin/env bash
# Answers to commission's SNMP probe forged from the unit's own address and port 161: junk, and a
# GetResponse with the request-id that verify's probe carries. Neither makes the unit active;
# net-snmp's snmpd at that address, which answers the probe it got, then does.
set -u
source "$(dirname "$0")/commission_lib.sh" "$@"
source "$(dirname "$0")/snmpd_unit.sh"
netns_require snmpd ss

hw=$NETNS_UNIT_MAC  # the unit end's own, which the answer's sender is checked against
ip=192.0.2.71
# A GetResponse for ifNumber.0 = 2, community public, request-id 0x4CED2D58.
forged=302a0201000406$(printf public | od -An -tx1 | tr -d ' \n')a21d02044ced2d58020100020100300f300d06082b06010201020100020102

commission_start probe --hw "$hw" --ip "$ip" --mask 255.255.255.0 --gateway 192.0.2.1 --verify-within 20 --timeout 30
peer_bootp probe --hw "$hw" --replies 5 --wait-ms 3000 || check_failed "the unit got no reply"
netns_unit_address "$ip/24"
# forge KIND ARG...: 20 datagrams, 100 ms apart, from the unit's address and port 161 to the probe's port.
forge() {
    local kind=$1
    shift
    netns_check "$NETNS_UNIT"
    timeout 20 ip netns exec "$NETNS_UNIT" "$WRENSET_PEER" stray --to "$NETNS_ADMIN_ADDRESS" --port 10001 \
        --from "$ip" --from-port 161 --count 20 --pause-ms 100 "$@" 2>>"$NETNS_TMP/peer.err" ||
        check_failed "$kind: the forger failed"
}
# The probes go out every 2 s from 2 s after the reply: the forged answers span more than one.
forge junk
forge verify-id --bytes "$forged"
grep -q "is active" "$NETNS_TMP/probe.err" && check_failed "a forged answer made the unit active: $(cat "$NETNS_TMP/probe.err")"

snmpd_unit_start 30 "$ip" || check_failed "snmpd did not start at $ip: $(cat "$NETNS_TMP/snmpd/snmpd.out")"
commission_finish probe
commission_lines probe
expect_eq "$CLI_STATUS" 0 "exit status once snmpd answers"
grep -qx "${hw^^} at $ip is active" "$NETNS_TMP/probe.lines" ||
    check_failed "no line saying the unit is active: $(cat "$NETNS_TMP/probe.err")"
[[ $(summary_row probe "$hw") =~ ^${hw^^}\ $ip\ BOOTP\ [0-9:]{8}\ active$ ]] ||
    check_failed "the summary row: $(cat "$NETNS_TMP/probe.out")"

finish
