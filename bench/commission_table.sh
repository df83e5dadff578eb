#!/usr/bin/env bash
# commission next to dnsmasq with many units: bash bench/run.sh commission [UNITS]   (as root;
# UNITS defaults to 10000)
#
# Builds in build-bench and, in namespaces of its own (tests/netns/netns.sh's twin topology: two
# admin namespaces, each on its own link to one unit namespace), serves the same UNITS units
# (198.18.1.0 and up, mask 255.254.0.0, gateway 198.18.0.1) with `wrenset-cli commission --units
# --no-address-check` on one link and with dnsmasq holding the same UNITS dhcp-host lines on the
# other (static leases only, --leasefile-ro so that it does not rewrite a lease file after every
# ACK, --dhcp-lease-max above UNITS, --no-ping as the check's counterpart, --quiet-dhcp since
# commission's lines go to /dev/null). A spare unit that never asks is in both
# lists, so that commission keeps serving until it is stopped. bench/dhcp_load.cpp plays every
# unit against both, chunk by chunk, the servers' order swapped from chunk to chunk:
#   - latency: one unit in flight at a time, chunks of one unit: a DHCPDISCOVER and a DHCPREQUEST
#     per unit, then a run of one BOOTP request per unit; request to first reply from kernel
#     timestamps on the unit namespace's veth ends; median and p99;
#   - throughput: 32 units in flight, chunks of 500 units: replies per second of serving time
#     (a chunk's first request to its last reply), for the DHCP exchange and for BOOTP;
#   - commission's load time of the units file (a run on the same file with a repeated hardware
#     address as its last line, which ends after reading it, less a run on that fault alone;
#     medians of 11 runs) and its peak memory (VmHWM, the highest after any phase);
#   - the address check's cost: commission with the check on, serving the first 100 units (and
#     the spare), whose addresses nobody holds; once its look at every listed address at start
#     has ended and aged past reuse, each unit's DHCPDISCOVER to its first reply, one in flight.
# Both servers start afresh for every phase.
# Prints one table. Nothing is asserted: the figures are for reading.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

units=${1:-10000}
[[ $units =~ ^[0-9]+$ ]] && [ "$units" -ge 1 ] && [ "$units" -le 60000 ] || {
    echo "commission_table.sh: UNITS is a number from 1 to 60000" >&2
    exit 2
}
build_dir=build-bench
mask=255.254.0.0
gateway=198.18.0.1
window=32
chunk=500

cmake -S . -B "$build_dir" -DWRENSET_BUILD_BENCH=ON -DWRENSET_BUILD_GUI=OFF >/dev/null
cmake --build "$build_dir" -j"$(nproc)" --target wrenset-cli wrenset-bench-dhcp-load >/dev/null
cli="$root/$build_dir/cli/wrenset-cli"
player="$root/$build_dir/bench/wrenset-bench-dhcp-load"

source tests/netns/netns.sh
source bench/stats.sh
netns_require dnsmasq ss
netns_setup twin
work=$NETNS_TMP

# The units: hardware address 02:00:00:00:HH:LL and address 198.18.0.0 + 256 + n for unit n.
unit_line() {
    local n=$1 a=$((256 + $1))
    printf '02:00:00:%02x:%02x:%02x,198.%d.%d.%d\n' $((n >> 16 & 255)) $((n >> 8 & 255)) $((n & 255)) \
        $((18 + (a >> 16))) $((a >> 8 & 255)) $((a & 255))
}
for ((n = 1; n <= units + 1; n++)); do
    unit_line "$n"
done >"$work/all.csv"
head -n "$units" "$work/all.csv" >"$work/played.csv"
# The same hardware address again as the last line: commission reads the whole file, then stops.
{ cat "$work/all.csv"; sed -n '1s/,.*/,198.19.255.1/p' "$work/all.csv"; } >"$work/faulty.csv"
{ head -n 1 "$work/all.csv"; sed -n '1s/,.*/,198.19.255.1/p' "$work/all.csv"; } >"$work/fault-alone.csv"

for end in "$NETNS_ADMIN" "$NETNS_ADMIN2"; do
    interface=$NETNS_ADMIN_IF
    [ "$end" = "$NETNS_ADMIN" ] || interface=$NETNS_ADMIN2_IF
    ip -n "$end" addr add "$gateway/15" dev "$interface"
done

# The load time: medians of 11 runs each, timed inside the admin namespace (they send nothing).
load_ms() {
    netns_check "$NETNS_ADMIN"
    ip netns exec "$NETNS_ADMIN" bash -c 'for ((run = 1; run <= 11; run++)); do
            start=${EPOCHREALTIME/./}
            "$1" commission --units "$2" --mask "$3" --gateway "$4" --verify none >/dev/null 2>&1
            echo $((${EPOCHREALTIME/./} - start))
        done' bash "$cli" "$1" "$mask" "$gateway" >"$work/load.us"
    median_of "$work/load.us"
}
load_full=$(load_ms "$work/faulty.csv")
load_alone=$(load_ms "$work/fault-alone.csv")
load=$(awk -v f="$load_full" -v a="$load_alone" 'BEGIN { printf "%.1f", (f - a) / 1000 }')

# Both servers, fresh for every phase, so that each phase meets them as units that boot once
# would: dnsmasq's leases (and commission's states) from an earlier phase would weigh on the next.
cut -d, -f1,2 "$work/all.csv" >"$work/dnsmasq.hosts"
# servers_start [UNITS_FILE [CHECK]]: commission serves UNITS_FILE (all.csv unless given), with
# --no-address-check unless CHECK is "check".
servers_start() {
    local file=${1:-$work/all.csv} check=()
    [ "${2:-}" = check ] || check=(--no-address-check)
    netns_start 1800 "$NETNS_ADMIN" "$cli" commission --units "$file" --mask "$mask" --gateway "$gateway" \
        --verify none "${check[@]}" >"$work/commission.out" 2>"$work/commission.err"
    commission_pid=$NETNS_PID
    : >"$work/dnsmasq.log"
    netns_start 1800 "$NETNS_ADMIN2" dnsmasq --keep-in-foreground --conf-file=/dev/null --port=0 --no-resolv \
        --no-hosts --interface="$NETNS_ADMIN2_IF" --bind-interfaces --except-interface=lo --user=root --group=root \
        --pid-file="$work/dnsmasq.pid" --leasefile-ro --dhcp-lease-max=$((units + 1000)) --no-ping --quiet-dhcp \
        --log-facility="$work/dnsmasq.log" --dhcp-range=198.18.0.0,static,"$mask" \
        --dhcp-hostsfile="$work/dnsmasq.hosts" --dhcp-option=option:router,"$gateway" >"$work/dnsmasq.out" 2>&1
    dnsmasq_pid=$NETNS_PID
    local end
    for end in "$NETNS_ADMIN" "$NETNS_ADMIN2"; do
        for ((wait = 0; wait < 200; wait++)); do
            ip netns exec "$end" ss -Hlun 'sport = :67' | grep -q . && break
            sleep 0.05
        done
    done
    netns_await_text "$work/dnsmasq.log" "DHCP, static leases only" 10 ||
        netns_fail "dnsmasq did not start: $(cat "$work/dnsmasq.out" "$work/dnsmasq.log")"
    ip netns exec "$NETNS_ADMIN" ss -Hlun 'sport = :67' | grep -q . ||
        netns_fail "commission did not start: $(cat "$work/commission.err")"
}

# The peak memory of the commission that serves now (MiB), appended to $work/peak.mib.
commission_peak() {
    local p
    for p in $(ip netns pids "$NETNS_ADMIN"); do
        if [ "$(readlink "/proc/$p/exe" 2>/dev/null)" = "$cli" ]; then
            awk '/^VmHWM:/ { printf "%.1f\n", $2 / 1024 }' "/proc/$p/status" >>"$work/peak.mib"
        fi
    done
}

# play NAME KIND WINDOW CHUNK [PLAYED UNITS_FILE CHECK]: one phase against fresh servers; server 0
# is commission, 1 dnsmasq. PLAYED: the units played (played.csv unless given); UNITS_FILE and
# CHECK go to servers_start.
play() {
    local name=$1 kind=$2 window=$3 chunk=$4 played=${5:-$work/played.csv}
    servers_start "${6:-}" "${7:-}"
    if [ "${7:-}" = check ]; then
        # The look at every listed address at start: a few rounds of 0.4 s, then 5 s in which a
        # free address found needs no new look.
        sleep 8
    fi
    netns_check "$NETNS_UNIT"
    timeout 1800 ip netns exec "$NETNS_UNIT" "$player" --units "$played" --kind "$kind" --window "$window" \
        --chunk "$chunk" --out "$work/$name" "$NETNS_UNIT_IF" "$NETNS_UNIT2_IF" >"$work/$name.summary" ||
        echo "commission_table.sh: the $name phase ended early" >&2
    commission_peak
    netns_stop "$commission_pid"
    netns_stop "$dnsmasq_pid"
}
: >"$work/peak.mib"
play latency-dhcp dhcp 1 1
play latency-bootp bootp 1 1
play throughput-dhcp dhcp "$window" "$chunk"
play throughput-bootp bootp "$window" "$chunk"
peak=$(sort -n "$work/peak.mib" | tail -n 1)
check_units=$((units < 100 ? units : 100))
head -n "$check_units" "$work/all.csv" >"$work/check-played.csv"
{ cat "$work/check-played.csv"; sed -n "$((units + 1))p" "$work/all.csv"; } >"$work/check.csv"
play check-dhcp dhcp 1 1 "$work/check-played.csv" "$work/check.csv" check

# rate NAME SERVER: replies per second of serving time, and "unanswered".
rate() {
    awk -v s="$2" '$1 == "server" && $2 == s {
        printf "%.0f %d\n", ($8 > 0 ? $4 / ($8 / 1e9) : 0), $6 }' "$work/$1.summary"
}

echo
echo "commission and dnsmasq $(dnsmasq --version | awk 'NR == 1 { print $3 }'), $units units each, interleaved"
echo "Request to first reply, kernel timestamps on the unit side (us), one unit in flight"
printf '%-24s %10s %10s %10s %10s %10s %8s\n' request "commission" "" "dnsmasq" "" "ratio" ""
printf '%-24s %10s %10s %10s %10s %10s %8s\n' "" median p99 median p99 median p99
for row in "DHCPDISCOVER|latency-dhcp|discover" "DHCPREQUEST|latency-dhcp|request" "BOOTP request|latency-bootp|bootp"; do
    IFS='|' read -r label phase file <<<"$row"
    read -r _ c_median c_p99 <<<"$(stats "$work/$phase.0.$file" 2>/dev/null || echo "- - -")"
    read -r _ d_median d_p99 <<<"$(stats "$work/$phase.1.$file" 2>/dev/null || echo "- - -")"
    printf '%-24s %10s %10s %10s %10s %10s %8s\n' "$label" "$c_median" "$c_p99" "$d_median" "$d_p99" \
        "$(ratio_of "$c_median" "$d_median")" "$(ratio_of "$c_p99" "$d_p99")"
done
echo
echo "Replies per second of serving time, $window units in flight, chunks of $chunk units"
printf '%-24s %12s %12s %10s %22s\n' exchange commission dnsmasq ratio "unanswered (c / d)"
for row in "DHCP (offer + ack)|throughput-dhcp" "BOOTP|throughput-bootp"; do
    IFS='|' read -r label phase <<<"$row"
    read -r c_rate c_lost <<<"$(rate "$phase" 0)"
    read -r d_rate d_lost <<<"$(rate "$phase" 1)"
    printf '%-24s %12s %12s %10s %22s\n' "$label" "$c_rate" "$d_rate" "$(ratio_of "$c_rate" "$d_rate")" "$c_lost / $d_lost"
done
echo
echo "commission: load time of a $units-unit file ${load} ms (median of 11, less the run on one line), peak memory ${peak:--} MiB"
read -r _ k_median k_p99 <<<"$(stats "$work/check-dhcp.0.discover" 2>/dev/null || echo "- - -")"
read -r _ n_median _ <<<"$(stats "$work/latency-dhcp.0.discover" 2>/dev/null || echo "- - -")"
echo "commission with the address check: DHCPDISCOVER to first reply of $check_units units nobody holds," \
    "median $k_median us, p99 $k_p99 us (with --no-address-check above: median $n_median us)"
