#!/usr/bin/env bash
# The commissioning window under a flood of new hardware addresses, as root:
#     bash bench/run.sh window [--build DIR]   (or bash bench/window_flood.sh [--build DIR])
#
# Builds wrenset-commission and the test peer in build-bench (or takes them from DIR) and, in
# namespaces of its own (tests/netns/netns.sh), starts the window under Xvfb (no window manager)
# serving one unit on the admin side. The test peer then sends 300-byte requests from 20,000 new
# hardware addresses a second for 10 s (--kind fresh, bounded in count and time) to port 67; a
# second into the flood a real unit (busybox udhcpc) starts asking. The run is watched until 15 s
# after the flood's end, every 0.25 s, from /proc:
#   - the window's memory: RSS and its peak (VmHWM), printed each second;
#   - the CPU time of the window's own thread (the main thread, which takes the server's events and
#     draws; the server runs on a thread of its own) and of the whole process;
#   - the lines the window's thread prints as it takes the server's events: the heard lines and the
#     count of the addresses left out ("and N more unlisted addresses in the last 10 s"), each
#     line printed in the same call that puts its event in the Heard list and the status bar.
# The window's lag behind the server is said in two figures:
#   - busy after the flood: from the flooder's exit to the start of the first 1 s span in which the
#     window's thread used under 10% of one core (0 if it was idle already);
#   - the count line's wait: the server tells the count of left-out addresses when its 10-s span
#     ends, 10 s after the first new address; the span's start is taken as the moment the window
#     printed its first heard line (a quiet window prints it at once), and the wait runs from
#     that moment + 10 s to the window's printing the last count line (watched every 50 ms).
# The lag is the larger of the two.
# Also the time from udhcpc's start to its lease. Nothing is asserted: the figures are for reading.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=""
while [ $# -gt 0 ]; do
    case $1 in
        --build) build_dir=${2:?--build takes a directory}; shift 2 ;;
        *) echo "window_flood.sh: usage: window_flood.sh [--build DIR]" >&2; exit 2 ;;
    esac
done
if [ -z "$build_dir" ]; then
    build_dir=build-bench
    cmake -S . -B "$build_dir" -DWRENSET_BUILD_BENCH=ON -DWRENSET_BUILD_GUI=ON >/dev/null
    cmake --build "$build_dir" -j"$(nproc)" --target wrenset-commission wrenset-test-peer >/dev/null
fi
build_dir=$(cd "$build_dir" && pwd)
window="$build_dir/commission_ui/wrenset-commission"
peer="$build_dir/tests/peer/wrenset-test-peer"
for program in "$window" "$peer"; do
    [ -x "$program" ] || { echo "window_flood.sh: no $program" >&2; exit 2; }
done

rate=20000
seconds=10
after=15

source tests/netns/netns.sh
source bench/display.sh
netns_require busybox Xvfb
netns_setup ""
source tests/netns/dhcp_client_units.sh
work=$NETNS_TMP

unit_hw=02:00:00:00:00:91 unit_ip=192.0.2.91
printf 'name,hw,ip,mask,gateway\nreal unit,%s,%s,255.255.255.0,192.0.2.1\n' "$unit_hw" "$unit_ip" >"$work/units.csv"

display_start 120 "$work"

out="$work/window.out"
netns_start 120 "$NETNS_ADMIN" "$window" --units "$work/units.csv" --interface "$NETNS_ADMIN_IF" --verify none \
    --serve >"$out" 2>&1
netns_await_text "$out" "Serving 1 unit on UDP port 67" 20 || netns_fail "the window did not serve: $(cat "$out")"
window_pid=""
for p in $(ip netns pids "$NETNS_ADMIN"); do
    [ "$(readlink "/proc/$p/exe" 2>/dev/null)" = "$window" ] && window_pid=$p
done
[ -n "$window_pid" ] || netns_fail "no window process in the admin namespace"
# Let it draw its first frame and settle before the flood.
sleep 2

# One sample: seconds since START, the window thread's and the process's CPU (ms), RSS and VmHWM
# (KiB), heard lines and count lines printed so far.
sample() {
    local now=${EPOCHREALTIME/./} thread process rss peak heard counts
    thread=$(awk '{ printf "%d", $1 / 1e6 }' "/proc/$window_pid/task/$window_pid/schedstat" 2>/dev/null) || return 1
    process=$(awk -v tick="$(getconf CLK_TCK)" '{ sub(/.*\) /, ""); printf "%d", ($12 + $13) * 1000 / tick }' \
        "/proc/$window_pid/stat") || return 1
    rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$window_pid/status")
    peak=$(awk '/^VmHWM:/ { print $2 }' "/proc/$window_pid/status")
    heard=$(grep -c '^Heard .* from 02:FF:' "$out" || true)
    counts=$(grep -c '^and [0-9,]* more unlisted' "$out" || true)
    awk -v us=$((now - start)) 'BEGIN { printf "%.2f", us / 1e6 }'
    echo " $thread $process $rss $peak $heard $counts"
}

# The moments (us) at which the window printed its first heard line and each count line, every
# 50 ms until the run sets the stop file (bounded all the same).
watch_lines() {
    local step heard=0 counts=0 now
    for ((step = 0; step < (seconds + after + 10) * 20; step++)); do
        [ -e "$work/stop" ] && return
        now=${EPOCHREALTIME/./}
        if [ "$heard" -eq 0 ] && grep -q '^Heard .* from 02:FF:' "$out"; then
            heard=1
            echo "$now" >"$work/first-heard"
        fi
        if [ "$(grep -c '^and [0-9,]* more unlisted' "$out")" -gt "$counts" ]; then
            counts=$((counts + 1))
            echo "$now" >>"$work/count-lines"
        fi
        sleep 0.05
    done
}

start=${EPOCHREALTIME/./}
: >"$work/samples"
watch_lines &
watcher=$!
NETNS_PIDS+=("$watcher")
sample >>"$work/samples"
netns_check "$NETNS_UNIT"
netns_start $((seconds + 10)) "$NETNS_UNIT" "$peer" flood --device "$NETNS_UNIT_IF" --hw "$unit_hw" --kind fresh \
    --rate "$rate" --seconds "$seconds" --count $((rate * seconds)) --wait-ms 0 >"$work/flood.out" 2>&1
flood=$NETNS_PID
flood_start=${EPOCHREALTIME/./}
client=""
client_start=""
served=-
flood_end=""
# Bounded: the flood's SECONDS and AFTER more, at 0.25 s a step.
for ((step = 0; step < (seconds + after + 5) * 4; step++)); do
    now=${EPOCHREALTIME/./}
    if [ -z "$client" ] && [ $((now - flood_start)) -ge 1000000 ]; then
        client_start=$now
        client_unit_start udhcpc "$unit_hw" $((seconds + after + 10)) "$(client_unit_recorder "$work/told")"
        client=$CLIENT_PID
    fi
    if [ -n "$client_start" ] && [ "$served" = - ] && [ -s "$work/told" ]; then
        served=$(awk -v us=$((now - client_start)) 'BEGIN { printf "%.2f", us / 1e6 }')
    fi
    if [ -z "$flood_end" ] && ! netns_running "$flood"; then
        flood_end=$now
    fi
    sample >>"$work/samples" || netns_fail "the window ended: $(tail -n 5 "$out")"
    if [ -n "$flood_end" ] && [ $((now - flood_end)) -ge $((after * 1000000)) ]; then
        break
    fi
    sleep 0.25
done
touch "$work/stop"
netns_wait "$watcher" 5 >/dev/null || true
[ -n "$client" ] && netns_stop "$client"
netns_wait "$flood" 5 >/dev/null || true
[ -n "$flood_end" ] || netns_fail "the flood did not end: $(cat "$work/flood.out")"

to_s() { awk -v us="$1" 'BEGIN { printf "%.2f", us / 1e6 }'; }
flood_end_s=$(to_s $((flood_end - start)))
flood_start_s=$(to_s $((flood_start - start)))
# The first 1 s span (4 samples) after the flood's end in which the window's thread used < 100 ms.
idle_at=$(awk -v end="$flood_end_s" '
    { t[NR] = $1; c[NR] = $2 }
    END {
        for (i = 1; i + 4 <= NR; i++) {
            if (t[i + 4] < end) continue
            if (c[i + 4] - c[i] < 100) { print t[i]; exit }
        }
        print "-"
    }' "$work/samples")
busy_after=$(awk -v idle="$idle_at" -v end="$flood_end_s" 'BEGIN {
    if (idle == "-") print "still busy"; else { d = idle - end; printf "%.2f s", d < 0 ? 0 : d } }')
# The count line's wait: from the end of the server's 10-s span (the first heard line's moment,
# which the window printed at once, plus 10 s) to the window's printing it.
count_wait=none
if [ -s "$work/first-heard" ] && [ -s "$work/count-lines" ]; then
    count_wait="$(to_s $(($(tail -n 1 "$work/count-lines") - $(cat "$work/first-heard") - 10000000))) s"
fi
lag=$(awk -v busy="$busy_after" -v span="$count_wait" 'BEGIN {
    if (busy == "still busy" || span == "none") { print "-"; exit }
    sub(/ s$/, "", busy); sub(/ s$/, "", span); larger = busy + 0 > span + 0 ? busy : span
    printf "%.2f s", larger < 0 ? 0 : larger }')
read -r _ thread_cpu process_cpu _ peak_kib heard_lines count_lines < <(tail -n 1 "$work/samples")
read -r _ thread_before process_before _ < <(head -n 1 "$work/samples")
left_out=$(grep -E '^and [0-9,]+ more unlisted' "$out" | sed -E 's/^and ([0-9,]+) .*/\1/; s/,//g' |
    awk '{ sum += $1 } END { print sum + 0 }')

echo
echo "wrenset-commission under a flood of new hardware addresses (${rate}/s asked for ${seconds} s)"
echo "flooder: $(grep '^sent ' "$work/flood.out" || echo "no report: $(cat "$work/flood.out")")"
echo
echo "Each second, from the flood's start (CPU in ms since the flood began)"
printf '%8s %10s %10s %12s %12s %7s %6s\n' "s" "RSS MiB" "peak MiB" "window thr" "process" "heard" "counts"
awk -v from="$flood_start_s" -v t0="$thread_before" -v p0="$process_before" '
    $1 >= from + next_s - 0.001 || NR == 1 {
        printf "%8.1f %10.1f %10.1f %12d %12d %7d %6d\n", $1 - from, $4 / 1024, $5 / 1024, $2 - t0, $3 - p0, $6, $7
        next_s = int($1 - from) + 1
    }' "$work/samples"
echo
echo "peak memory (VmHWM):                          $(awk -v k="$peak_kib" 'BEGIN { printf "%.1f MiB", k / 1024 }')"
echo "window thread busy after the flood ended:     $busy_after"
echo "count line after the server's span ended:     $count_wait (first heard line + 10 s to the count's line; ~0.05 s resolution)"
echo "window's lag behind the server:               $lag (the larger of the two)"
echo "heard lines / count lines / addresses counted: $heard_lines / $count_lines / $left_out"
echo "udhcpc's lease after its start:               ${served} s (- when not within the run)"
echo "CPU over the run: window thread $((thread_cpu - thread_before)) ms, whole process $((process_cpu - process_before)) ms"
echo "(the figures are rough on a loaded machine)"
