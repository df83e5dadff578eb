#!/usr/bin/env bash
# commission under a flood: bash bench/run.sh flood [RATE [SECONDS]]   (as root; RATE defaults
# to 100000 datagrams a second, SECONDS to 10)
#
# Builds in build-bench and, in namespaces of its own (tests/netns/netns.sh), serves three units
# with `wrenset-cli commission --verify none`: a real unit (busybox udhcpc, as
# tests/netns/dhcp_client_units.sh starts it, asking again every second), a listed unit whose
# BOOTP request the flooder replays, and a spare that never asks, so that the run goes on. For
# each flood, against a fresh commission, the test peer (flood --rate, sendmmsg batches paced on
# the monotonic clock) floods port 67 from the unit side for SECONDS; a second into it udhcpc
# starts, and the time from its start to its lease is taken:
#   - none:   no flood, for comparison;
#   - junk:   a 1-byte datagram, RATE a second;
#   - replay: the listed unit's 300-byte BOOTP request, RATE a second.
# Prints one table: the rate the flooder reached, the time until the real unit was served (or
# that it was not within the flood and 5 s after it), and commission's CPU time. Nothing is
# asserted: the figures are for reading.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

rate=${1:-100000}
seconds=${2:-10}
[[ $rate =~ ^[0-9]+$ ]] && [ "$rate" -ge 1 ] && [ "$rate" -le 1000000 ] &&
    [[ $seconds =~ ^[0-9]+$ ]] && [ "$seconds" -ge 2 ] && [ "$seconds" -le 60 ] || {
    echo "flood.sh: RATE is a number from 1 to 1000000, SECONDS from 2 to 60" >&2
    exit 2
}
build_dir=build-bench
cmake -S . -B "$build_dir" -DWRENSET_BUILD_BENCH=ON -DWRENSET_BUILD_GUI=OFF >/dev/null
cmake --build "$build_dir" -j"$(nproc)" --target wrenset-cli wrenset-test-peer >/dev/null
cli="$root/$build_dir/cli/wrenset-cli"
peer="$root/$build_dir/tests/peer/wrenset-test-peer"

source tests/netns/netns.sh
netns_require busybox unshare
netns_setup
source tests/netns/dhcp_client_units.sh
work=$NETNS_TMP

# The real unit; the flooder's "other" datagram is the request of its hardware address with the
# last byte inverted: the listed unit replayed.
real_hw=02:00:00:00:00:71
replayed_hw=02:00:00:00:00:8e
printf '%s,192.0.2.71\n%s,192.0.2.72\n02:00:00:00:00:73,192.0.2.73\n' "$real_hw" "$replayed_hw" >"$work/units.csv"
record=$(client_unit_recorder "$work/told")

# The CPU time (ms) of the commission running in the admin namespace.
commission_cpu_ms() {
    local p
    for p in $(ip netns pids "$NETNS_ADMIN"); do
        if [ "$(readlink "/proc/$p/exe" 2>/dev/null)" = "$cli" ]; then
            awk '{ printf "%d\n", $1 / 1000000 }' "/proc/$p/schedstat"
            return
        fi
    done
    echo -
}

rows=()
# run NAME KIND: one flood (KIND none: no flood) against a fresh commission.
run() {
    local name=$1 kind=$2
    netns_start $((seconds + 40)) "$NETNS_ADMIN" "$cli" commission --units "$work/units.csv" --mask 255.255.255.0 \
        --gateway 192.0.2.1 --verify none --timeout $((seconds + 20)) >"$work/$name.out" 2>"$work/$name.err"
    local commission=$NETNS_PID flood=""
    netns_await_text "$work/$name.err" "Serving " 10 || netns_fail "commission did not start: $(cat "$work/$name.err")"
    rm -f "$work/told"
    if [ "$kind" != none ]; then
        netns_check "$NETNS_UNIT"
        netns_start $((seconds + 10)) "$NETNS_UNIT" "$peer" flood --device "$NETNS_UNIT_IF" --hw "$real_hw" \
            --kind "$kind" --rate "$rate" --seconds "$seconds" --count $((rate * seconds)) --wait-ms 0 \
            >"$work/$name.flood" 2>&1
        flood=$NETNS_PID
        sleep 1
    fi
    local started=${EPOCHREALTIME/./} served=-
    client_unit_start udhcpc "$real_hw" $((seconds + 10)) "$record"
    local client=$CLIENT_PID
    for ((wait = 0; wait < (seconds + 5) * 100; wait++)); do
        if [ -s "$work/told" ]; then
            served=$(awk -v us=$((${EPOCHREALTIME/./} - started)) 'BEGIN { printf "%.2f", us / 1e6 }')
            break
        fi
        sleep 0.01
    done
    netns_stop "$client"
    local reached=-
    if [ -n "$flood" ]; then
        netns_wait "$flood" $((seconds + 10)) >/dev/null || true
        reached=$(awk '/^sent / { printf "%d", $2 / $6 }' "$work/$name.flood")
    fi
    local cpu
    cpu=$(commission_cpu_ms)
    netns_stop "$commission"
    rows+=("$(printf '%-8s %12s %14s %10s' "$name" "${reached:--}" "$served" "$cpu")")
}

run none none
run junk junk
run replay other

echo
echo "A real unit (udhcpc) asking during a flood of ${seconds} s on port 67 (RATE $rate/s asked)"
printf '%-8s %12s %14s %10s\n' "flood" "reached /s" "served after s" "CPU ms"
printf '%s\n' "${rows[@]}"
echo "(served after: from udhcpc's start, a second into the flood, to its lease; - when not within the flood and 5 s after it)"
