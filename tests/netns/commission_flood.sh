#!/usr/bin/env bash
# A real unit (busybox udhcpc) is served while port 67 is flooded from the unit's side: first by
# 1-byte junk, then by a listed unit's BOOTP request replayed, each 20,000 a second for 5 s
# (the test peer's paced flood, bounded in count and time). The time each took is shown, not
# checked: bench/run.sh flood reports it at full rate.
set -u
source "$(dirname "$0")/commission_lib.sh" "$@"
source "$(dirname "$0")/dhcp_client_units.sh"
netns_require busybox unshare

rate=20000
seconds=5
# Each phase's real unit, and the listed unit whose request is replayed: the flood's "other"
# datagram is the request of the real unit's hardware address with its last byte inverted.
junk_hw=02:00:00:00:00:81 replay_hw=02:00:00:00:00:82 replayed_hw=02:00:00:00:00:7d
printf '%s,192.0.2.81\n%s,192.0.2.82\n%s,192.0.2.83\n02:00:00:00:00:84,192.0.2.84\n' \
    "$junk_hw" "$replay_hw" "$replayed_hw" >"$NETNS_TMP/units.csv"
commission_start flood --units "$NETNS_TMP/units.csv" --mask 255.255.255.0 --gateway 192.0.2.1 --verify none \
    --timeout 40

# phase NAME KIND HW IP: the flood of KIND, and udhcpc as HW a second into it, which must be told IP.
phase() {
    local name=$1 kind=$2 hw=$3 ip=$4 told="$NETNS_TMP/$1.told"
    netns_check "$NETNS_UNIT"
    netns_start 30 "$NETNS_UNIT" "$WRENSET_PEER" flood --device "$NETNS_UNIT_IF" --hw "$hw" --kind "$kind" \
        --rate "$rate" --seconds "$seconds" --count $((rate * seconds)) --wait-ms 0 >"$NETNS_TMP/$name.flood" 2>&1
    local flood=$NETNS_PID
    sleep 1
    local started=${EPOCHREALTIME/./}
    client_unit_start udhcpc "$hw" 30 "$(client_unit_recorder "$told")"
    if netns_await_text "$told" "ip=" 25; then
        echo "$name: udhcpc served after $(((${EPOCHREALTIME/./} - started) / 1000)) ms"
        expect_eq "$(head -n 1 "$told" | cut -d ' ' -f 1)" "ip=$ip" "$name: what udhcpc was told"
    else
        check_failed "$name: udhcpc was never served: $(cat "$NETNS_TMP/clients/udhcpc.log")"
    fi
    netns_stop "$CLIENT_PID"
    netns_wait "$flood" 20 >/dev/null || check_failed "$name: the flood did not end: $(cat "$NETNS_TMP/$name.flood")"
    grep -q "^sent [0-9]* $kind datagrams in " "$NETNS_TMP/$name.flood" ||
        check_failed "$name: the flooder did not send: $(cat "$NETNS_TMP/$name.flood")"
    echo "$name: $(grep '^sent ' "$NETNS_TMP/$name.flood")"
}

phase junk junk "$junk_hw" 192.0.2.81
phase replay other "$replay_hw" 192.0.2.82

# The spare never asks: the run is ended here, its lines said by now.
commission_signal TERM
commission_finish flood
commission_lines flood
grep -qxF "${junk_hw^^} configured with 192.0.2.81 (DHCP)" "$NETNS_TMP/flood.lines" ||
    check_failed "no line saying the unit of the junk flood was configured: $(cat "$NETNS_TMP/flood.err")"
grep -qxF "${replay_hw^^} configured with 192.0.2.82 (DHCP)" "$NETNS_TMP/flood.lines" ||
    check_failed "no line saying the unit of the replay was configured: $(cat "$NETNS_TMP/flood.err")"
expect_eq "$(grep -c "^${replayed_hw^^} configured with 192.0.2.83 (BOOTP)$" "$NETNS_TMP/flood.lines")" 1 \
    "the replayed unit, configured said once"

finish
