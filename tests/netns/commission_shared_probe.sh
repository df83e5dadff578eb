#!/usr/bin/env bash
# Two units verified through the one probe socket: one runs net-snmp's snmpd, the other holds its
# address with no agent, so that its kernel answers every probe with ICMP port unreachable. That
# error is the agent-less unit's own (no_agent) and never fails the other unit's probe: the unit
# with the agent ends active whichever row comes first, and no send is told as failed. A second
# run of the same file, both units at their addresses and asking for nothing, probes them
# together from the start: the same verdicts.
set -u
source "$(dirname "$0")/commission_lib.sh" "$@"
source "$(dirname "$0")/snmpd_unit.sh"
netns_require snmpd ss

healthy_hw=02:00:00:00:00:61 healthy_ip=192.0.2.61
agentless_hw=02:00:00:00:00:62 agentless_ip=192.0.2.62
netns_unit_device "$healthy_hw" "$healthy_ip/24"
netns_unit_device "$agentless_hw" "$agentless_ip/24"
snmpd_unit_start 140 "$healthy_ip" || netns_fail "snmpd at $healthy_ip did not start: $(cat "$SNMPD_LOG")"

no_agent="not active up, but no SNMP agent (port unreachable)"
# An answer counts only on a neighbour entry confirmed since the probe that asked for it: the
# admin side asks a quiet neighbour again after 1 s (instead of 5 s), so that the second run,
# which follows the first at once, sees its units confirmed anew within its window.
ip netns exec "$NETNS_ADMIN" sysctl -q -w "net.ipv4.neigh.$NETNS_ADMIN_IF.base_reachable_time_ms=2000" \
    "net.ipv4.neigh.$NETNS_ADMIN_IF.delay_first_probe_time=1"

# check_rows NAME: the two units' summary rows, and no line of a failed send or of an unnamed error.
check_rows() {
    local name=$1 healthy_row
    commission_lines "$name"
    expect_eq "$CLI_STATUS" 1 "$name: exit status"
    healthy_row=$(summary_row "$name" "$healthy_hw")
    [[ $healthy_row == "${healthy_hw^^} $healthy_ip "*" active" && $healthy_row != *" not active" ]] ||
        check_failed "$name: the row of the unit with the agent: $healthy_row"
    [[ $(summary_row "$name" "$agentless_hw") == "${agentless_hw^^} $agentless_ip "*" $no_agent" ]] ||
        check_failed "$name: the row of the agent-less unit: $(summary_row "$name" "$agentless_hw")"
    ! grep -E "failed|Unrecognized Error" "$NETNS_TMP/$name.lines" ||
        check_failed "$name: a send was told as failed"
}

for first in agentless healthy; do
    if [ "$first" = agentless ]; then
        rows=("$agentless_hw,$agentless_ip" "$healthy_hw,$healthy_ip")
    else
        rows=("$healthy_hw,$healthy_ip" "$agentless_hw,$agentless_ip")
    fi
    printf '%s\n' "${rows[@]}" >"$NETNS_TMP/$first.csv"

    # Both hold their addresses from the start, so they are served on request only without the
    # address check; they ask in the order of their rows.
    commission_start "$first" --units "$NETNS_TMP/$first.csv" --mask 255.255.255.0 --gateway 192.0.2.1 \
        --verify-within 6 --no-address-check
    for row in "${rows[@]}"; do
        peer_bootp "$first-${row%%,*}" --hw "${row%%,*}" --replies 5 --wait-ms 3000 ||
            check_failed "$first: ${row%%,*} got no reply"
    done
    commission_finish "$first"
    check_rows "$first"

    commission_start "$first-again" --units "$NETNS_TMP/$first.csv" --mask 255.255.255.0 --gateway 192.0.2.1 \
        --verify-within 6
    commission_finish "$first-again"
    check_rows "$first-again"
    grep -qx "${healthy_hw^^} at $healthy_ip is active" "$NETNS_TMP/$first-again.lines" ||
        check_failed "$first-again: no line saying the unit with the agent is active: $(cat "$NETNS_TMP/$first-again.lines")"
done

finish
