#!/bin/bash
# Only the unit's answer counts: datagrams from another host (192.0.2.3, on the unit's link), or
# from the unit's address but not from port 161, never make the unit "Active", and a flood of
# them (junk, empty and 301-byte datagrams) around the unit's answer does not hide it.
#     verify_strangers.sh CLI PEER ANSWERER FD_AUDIT
set -u
source "$(dirname "$0")/verify_lib.sh" "$@"

STRANGER_IP=192.0.2.3
ip -n "$NETNS_UNIT" addr add "$STRANGER_IP/24" dev "$NETNS_UNIT_IF"

# verify_start NAME: `wrenset-cli verify --ip $UNIT_IP` in the background; sets VERIFY_PID.
verify_start() {
    local audit="$NETNS_TMP/$1.fd"
    netns_start 30 "$NETNS_ADMIN" env LD_PRELOAD="$WRENSET_FD_AUDIT_LIB" WRENSET_FD_AUDIT="$audit" \
        "$WRENSET_CLI" verify --ip "$UNIT_IP" >"$NETNS_TMP/$1.out" 2>"$NETNS_TMP/$1.err"
    VERIFY_PID=$NETNS_PID
}

# stray NAME FROM FROM-PORT COUNT PAUSE-MS: the stranger's datagrams to the probe's port.
stray() {
    timeout 30 ip netns exec "$NETNS_UNIT" "$WRENSET_PEER" stray --to "$NETNS_ADMIN_ADDRESS" --port 10001 \
        --from "$2" --from-port "$3" --count "$4" --pause-ms "$5" 2>>"$NETNS_TMP/$1.stray" || { cat "$NETNS_TMP/$1.stray" >&2; false; } ||
        check_failed "$1: the stranger could not send"
}

# Alone: the stranger sends through the whole pause, and no unit answers.
# name | stranger's address | its port
while IFS='|' read -r name from port; do
    verify_start "$name"
    stray "$name" "$from" "$port" 25 100
    cli_wait "$name" "$VERIFY_PID" "$NETNS_TMP/$name.fd"
    expect_verify "$name" 1 "$NOT_ACTIVE" ""
done <<'ROWS'
another-host|192.0.2.3|161
another-host-any-port|192.0.2.3|0
the-units-address-another-port|192.0.2.2|162
ROWS

# Behind a flood: the unit answers a second after the probe; in between, 1,000 datagrams from the
# stranger (more than the 200 polls and than the socket's queue can take), from a port of its own
# (the answerer holds 161 on every address of the unit end).
answerer_start behind-flood --error-response --delay-ms 1000
verify_start behind-flood
netns_await_text "$NETNS_TMP/behind-flood.peer" "request 1 " 10 || check_failed "behind-flood: no probe reached the unit"
stray behind-flood "$STRANGER_IP" 0 1000 0
cli_wait behind-flood "$VERIFY_PID" "$NETNS_TMP/behind-flood.fd"
expect_verify behind-flood 0 "$ACTIVE" ""
expect_success "$ANSWERER_PID" "behind-flood: the answerer's exit status"

finish
