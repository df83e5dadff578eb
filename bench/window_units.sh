#!/usr/bin/env bash
# The commissioning window with 10,000 units, as root:
#     bash bench/run.sh units [--build DIR] [--units N]   (or bash bench/window_units.sh ...)
#
# Builds wrenset-commission in build-bench (or takes it from DIR) and, in namespaces of its own
# (tests/netns/netns.sh), under Xvfb (no window manager):
#   - opening: the time from the window's start to its line "Serving N units" with a file of N
#     units (10,000 by default) and --serve, which prints it once every row has been filled in,
#     less the same time with a file of one unit (the program's own start); medians of 3 runs each;
#   - serving: the window started on the N units, serving them with SNMP verification; after 2 s
#     to settle, its CPU time (utime + stime from /proc/PID/stat) is sampled every second for 20 s.
#     No unit asks for the first 10 s (the idle figure); then one real unit listed among them
#     (busy udhcpc, its address in 192.0.2.0/24) asks and is configured, and the window's rows go
#     on taking the run's looks. The units the window lists and no one plays have addresses in
#     198.18.0.0/15 that are never sent to: no unit there ever asks, so none is probed, and no
#     attached subnet holds them, so none is looked at.
# Prints one table. Nothing is asserted: the figures are for reading, on a quiet machine.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=""
units=10000
while [ $# -gt 0 ]; do
    case $1 in
        --build) build_dir=${2:?--build takes a directory}; shift 2 ;;
        --units) units=${2:?--units takes a number}; shift 2 ;;
        *) echo "window_units.sh: usage: window_units.sh [--build DIR] [--units N]" >&2; exit 2 ;;
    esac
done
[[ $units =~ ^[0-9]+$ ]] && [ "$units" -ge 2 ] && [ "$units" -le 100000 ] || {
    echo "window_units.sh: --units is a number from 2 to 100000" >&2
    exit 2
}
if [ -z "$build_dir" ]; then
    build_dir=build-bench
    cmake -S . -B "$build_dir" -DWRENSET_BUILD_BENCH=ON -DWRENSET_BUILD_GUI=ON >/dev/null
    cmake --build "$build_dir" -j"$(nproc)" --target wrenset-commission >/dev/null
fi
build_dir=$(cd "$build_dir" && pwd)
window="$build_dir/commission_ui/wrenset-commission"
[ -x "$window" ] || { echo "window_units.sh: no $window" >&2; exit 2; }

runs=3
idle=10
asking=10

source tests/netns/netns.sh
source bench/stats.sh
source bench/display.sh
netns_require busybox Xvfb
netns_setup ""
source tests/netns/dhcp_client_units.sh
work=$NETNS_TMP

# The real unit first (02:00:01:...), then units 1 .. N-1: 02:00:00:HH:HH:HH at 198.18.0.0 + 256 + n.
unit_hw=02:00:01:00:00:91 unit_ip=192.0.2.91
{
    echo "name,hw,ip,mask,gateway"
    echo "real unit,$unit_hw,$unit_ip,255.255.255.0,192.0.2.1"
    awk -v n="$units" 'BEGIN {
        for (i = 1; i < n; i++) {
            a = 256 + i
            printf "unit %d,02:00:00:%02x:%02x:%02x,198.%d.%d.%d,255.254.0.0,198.18.0.1\n", i,
                int(i / 65536) % 256, int(i / 256) % 256, i % 256, 18 + int(a / 65536), int(a / 256) % 256, a % 256
        }
    }'
} >"$work/units.csv"
head -n 2 "$work/units.csv" >"$work/one.csv"

display_start 600 "$work"

# The window's process in the admin namespace, by its executable.
window_pid() {
    local p
    for p in $(ip netns pids "$NETNS_ADMIN"); do
        [ "$(readlink "/proc/$p/exe" 2>/dev/null)" = "$window" ] && echo "$p" && return
    done
}

# Starts the window on FILE serving with VERIFY; when it prints "Serving COUNT unit", prints the
# ms since its start. The window keeps running (its pid in STARTED_PID).
start_window() {
    local file=$1 count=$2 verify=$3 out="$work/window.out" started
    : >"$out"
    started=${EPOCHREALTIME/./}
    netns_start 120 "$NETNS_ADMIN" "$window" --units "$file" --interface "$NETNS_ADMIN_IF" --verify "$verify" \
        --serve >"$out" 2>&1
    STARTED_PID=$NETNS_PID
    for ((wait = 0; wait < 1200; wait++)); do
        grep -q "^Serving $count unit" "$out" && break
        sleep 0.01
    done
    grep -q "^Serving $count unit" "$out" || netns_fail "the window did not serve $file: $(cat "$out")"
    echo $(((${EPOCHREALTIME/./} - started) / 1000))
}

stop_window() {
    netns_stop "$STARTED_PID"
}

: >"$work/open-one"
: >"$work/open-many"
for ((run = 0; run < runs; run++)); do
    start_window "$work/one.csv" 1 none >>"$work/open-one"
    stop_window
    start_window "$work/units.csv" "$units" none >>"$work/open-many"
    stop_window
done

start_window "$work/units.csv" "$units" snmp >/dev/null
pid=$(window_pid)
[ -n "$pid" ] || netns_fail "no window process in the admin namespace"
sleep 2
tick=$(getconf CLK_TCK)
cpu_ms() {
    awk -v tick="$tick" '{ sub(/.*\) /, ""); printf "%d", ($12 + $13) * 1000 / tick }' "/proc/$pid/stat"
}
: >"$work/samples"
start=${EPOCHREALTIME/./}
client=""
for ((second = 0; second <= idle + asking; second++)); do
    echo "$second $(cpu_ms)" >>"$work/samples" || netns_fail "the window ended: $(tail -n 5 "$work/window.out")"
    if [ "$second" -eq "$idle" ]; then
        client_unit_start udhcpc "$unit_hw" $((asking + 10)) "$(client_unit_recorder "$work/told")"
        client=$CLIENT_PID
    fi
    sleep 1
done
elapsed_ms=$(((${EPOCHREALTIME/./} - start) / 1000))
[ -n "$client" ] && netns_stop "$client"
stop_window

share() {  # CPU ms over wall ms as a percentage of one core
    awk -v c="$1" -v w="$2" 'BEGIN { printf "%.1f %% (%d ms of CPU in %d ms)", (w > 0 ? 100 * c / w : 0), c, w }'
}
read -r _ cpu_start < <(head -n 1 "$work/samples")
read -r _ cpu_idle_end < <(sed -n "$((idle + 1))p" "$work/samples")
read -r _ cpu_end < <(tail -n 1 "$work/samples")
one=$(median_of "$work/open-one")
many=$(median_of "$work/open-many")

echo
echo "wrenset-commission with $units units (figures are rough on a loaded machine)"
echo "start to 'Serving': 1 unit ${one} ms, $units units ${many} ms (medians of $runs)"
echo "opening $units units (the difference):            $(awk -v a="$many" -v b="$one" 'BEGIN { printf "%.0f", a - b }') ms"
echo "CPU while serving them, idle for ${idle} s:              $(share $((cpu_idle_end - cpu_start)) $((idle * 1000)))"
echo "CPU over ${idle} s idle and ${asking} s with one unit asking:   $(share $((cpu_end - cpu_start)) "$elapsed_ms")"
echo "the unit that asked was served:                   $([ -s "$work/told" ] && echo yes || echo no)"
