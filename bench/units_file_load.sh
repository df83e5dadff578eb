#!/usr/bin/env bash
# The units file's load time and memory: bash bench/units_file_load.sh [UNITS]   (as root; UNITS
# defaults to 100000)
#
# Builds wrenset-cli in build-bench and runs it, each run in a network namespace of its own that
# holds nothing but a loopback interface that is down (unshare --net), so that nothing it does can
# reach a network:
#   - load: `commission --units` on a file of UNITS units whose last line repeats the first
#     hardware address, so that the run reads the whole file and ends there (exit 2); less a run
#     on that fault alone, the cost of starting the program; medians of 11 runs; and the
#     processor time of the same runs (GNU time, to 10 ms), which a busy machine sways less;
#   - peak memory (maximum resident set, GNU time) of that run, of a run that loads the units and
#     serves them for a second (--timeout 1), and of runs that meet a 1 MB line, a 100 MB line
#     and /dev/zero on standard input, each of which is refused.
# Prints one table. Nothing is asserted: the figures are for reading, on a quiet machine.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

units=${1:-100000}
[[ $units =~ ^[0-9]+$ ]] && [ "$units" -ge 1 ] && [ "$units" -le 1000000 ] || {
    echo "units_file_load.sh: UNITS is a number from 1 to 1000000" >&2
    exit 2
}
build_dir=build-bench
cmake -S . -B "$build_dir" -DWRENSET_BUILD_BENCH=ON -DWRENSET_BUILD_GUI=OFF >/dev/null
cmake --build "$build_dir" -j"$(nproc)" --target wrenset-cli >/dev/null
cli="$root/$build_dir/cli/wrenset-cli"
source bench/stats.sh

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Unit n: hardware address 02:00:00:HH:HH:HH and 198.18.0.0 + 256 + n, in 198.18.0.0/15 (a
# million units fit below its broadcast address).
awk -v n="$units" 'BEGIN {
    print "# bench units"
    print "mac,ip,name"
    for (i = 1; i <= n; i++) {
        a = 256 + i
        printf "02:00:00:%02x:%02x:%02x,198.%d.%d.%d,unit %d\n", int(i / 65536) % 256, int(i / 256) % 256, i % 256,
            18 + int(a / 65536), int(a / 256) % 256, a % 256, i
    }
}' >"$work/all.csv"
{ cat "$work/all.csv"; echo "02:00:00:00:00:01,198.19.255.1,again"; } >"$work/faulty.csv"
{ head -n 3 "$work/all.csv"; echo "02:00:00:00:00:01,198.19.255.1,again"; } >"$work/fault-alone.csv"
{ head -c $((1 << 20)) /dev/zero | tr '\0' x; echo; } >"$work/mb-line.csv"
{ head -c $((100 << 20)) /dev/zero | tr '\0' x; echo; } >"$work/100mb-line.csv"

# Standard input of the runs.
input=/dev/null

# run ARGS...: commission in a namespace of its own.
run() {
    unshare --net "$cli" commission --verify none "$@" <"$input" >/dev/null 2>&1 || true
}

# load_us FILE: the median of 11 runs' wall time, in microseconds.
load_us() {
    local file=$1 run_number start
    : >"$work/load.us"
    for ((run_number = 1; run_number <= 11; run_number++)); do
        start=${EPOCHREALTIME/./}
        run --units "$file" --mask 255.254.0.0 --gateway 198.18.0.1
        echo $((${EPOCHREALTIME/./} - start)) >>"$work/load.us"
    done
    median_of "$work/load.us"
}

# cpu_ms FILE: the median of 11 runs' processor time (user and system), in milliseconds: less
# swayed than the wall time by whatever else the machine runs.
cpu_ms() {
    local file=$1 run_number
    : >"$work/cpu.ms"
    for ((run_number = 1; run_number <= 11; run_number++)); do
        unshare --net /usr/bin/time -f '%U %S' "$cli" commission --verify none --units "$file" --mask 255.254.0.0 \
            --gateway 198.18.0.1 </dev/null 2>&1 >/dev/null | tail -n 1 | awk '{ printf "%d\n", ($1 + $2) * 1000 }' \
            >>"$work/cpu.ms"
    done
    median_of "$work/cpu.ms"
}

# peak_mib ARGS...: the run's maximum resident set in MiB.
peak_mib() {
    local kib
    kib=$(unshare --net /usr/bin/time -f %M "$cli" commission --verify none "$@" <"$input" 2>&1 >/dev/null | tail -n 1)
    awk -v k="$kib" 'BEGIN { printf "%.1f\n", k / 1024 }'
}

full=$(load_us "$work/faulty.csv")
alone=$(load_us "$work/fault-alone.csv")
load=$(awk -v f="$full" -v a="$alone" 'BEGIN { printf "%.1f", (f - a) / 1000 }')
cpu_full=$(cpu_ms "$work/faulty.csv")
cpu_alone=$(cpu_ms "$work/fault-alone.csv")
peak_load=$(peak_mib --units "$work/faulty.csv" --mask 255.254.0.0 --gateway 198.18.0.1)
peak_serve=$(peak_mib --units "$work/all.csv" --mask 255.254.0.0 --gateway 198.18.0.1 --timeout 1)
peak_alone=$(peak_mib --units "$work/fault-alone.csv" --mask 255.254.0.0 --gateway 198.18.0.1)
peak_mb=$(peak_mib --units "$work/mb-line.csv" --mask 255.254.0.0 --gateway 198.18.0.1)
peak_100mb=$(peak_mib --units "$work/100mb-line.csv" --mask 255.254.0.0 --gateway 198.18.0.1)
input=/dev/zero
peak_zero=$(peak_mib --units - --mask 255.254.0.0 --gateway 198.18.0.1)

echo "units file, $units units ($(wc -c <"$work/all.csv") bytes), load average $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-52s %s\n' "load time (median of 11, less the fault alone)" "$load ms"
printf '%-52s %s\n' "processor time, user and system (median of 11 runs)" "$cpu_full ms ($cpu_alone ms for the fault alone)"
printf '%-52s %s\n' "peak memory: the fault alone (program floor)" "$peak_alone MiB"
printf '%-52s %s\n' "peak memory: $units units read, then the fault" "$peak_load MiB"
printf '%-52s %s\n' "peak memory: $units units served for 1 s" "$peak_serve MiB"
printf '%-52s %s\n' "peak memory: a 1 MB line (refused)" "$peak_mb MiB"
printf '%-52s %s\n' "peak memory: a 100 MB line (refused)" "$peak_100mb MiB"
printf '%-52s %s\n' "peak memory: /dev/zero on standard input (refused)" "$peak_zero MiB"
