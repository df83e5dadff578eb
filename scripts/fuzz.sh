#!/usr/bin/env bash
# Builds the fuzz targets with clang, libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer
# in build-fuzz, and runs each for SECONDS seconds (default 15) from its committed corpus under
# tests/fuzz/corpus/. For a longer run: scripts/fuzz.sh 600. The network targets make a network
# namespace of their own, so run as root. The targets are those that tests/fuzz/CMakeLists.txt
# declares with wrenset_fuzz_target(NAME): a new one there is fuzzed here too.
#
# Each target's libFuzzer output goes to build-fuzz/logs/<target>.log; one line per target says
# how many inputs it ran, the coverage it reached and its verdict, and the run ends with
# "fuzz: N passed, N failed". A failing target's log ends are shown, and the others still run.
#
# New inputs found on the way go to build-fuzz/corpus/, never into the committed corpus; an input
# that fails a check or crashes is kept as build-fuzz/artifacts/<target>-crash-*, and the run
# fails. Add such an input to tests/fuzz/corpus/<target>/ once its fault is mended, and every
# test run replays it from then on.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-15}
build_dir=build-fuzz
mapfile -t targets < <(sed -n 's/^[[:space:]]*wrenset_fuzz_target(\([A-Za-z0-9_]*\)).*/\1/p' tests/fuzz/CMakeLists.txt)
if [ "${#targets[@]}" -eq 0 ]; then
    echo "fuzz.sh: tests/fuzz/CMakeLists.txt declares no wrenset_fuzz_target" >&2
    exit 1
fi

flags="-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all"
CC=clang CXX=clang++ cmake -S . -B "$build_dir" -DWRENSET_BUILD_GUI=OFF -DWRENSET_BUILD_FUZZERS=ON \
    "-DCMAKE_CXX_FLAGS=$flags"
cmake --build "$build_dir" -j"$(nproc)" --target "${targets[@]}"

mkdir -p "$build_dir/artifacts" "$build_dir/logs"
rm -f "$build_dir"/logs/*.status
export ASAN_OPTIONS=detect_leaks=1:halt_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
# Each target fuzzes on one core for its whole time, so as many run at once as there are cores;
# their lines come in the declared order once all have ended.
fuzz_target() {
    local target=$1 found="$build_dir/corpus/$1" log="$build_dir/logs/$1.log" status=0
    mkdir -p "$found"
    # -max_len covers the longest datagram the network targets take (1,500 bytes and a byte
    # or two of framing); the parsers' texts are far shorter than that anyway.
    "$build_dir/tests/fuzz/$target" -max_total_time="$seconds" -max_len=1504 -timeout=10 -error_exitcode=1 \
        -print_final_stats=1 -artifact_prefix="$build_dir/artifacts/$target-" \
        "$found" "tests/fuzz/corpus/$target" >"$log" 2>&1 || status=$?
    echo "$status" >"$build_dir/logs/$target.status"
}
running=0
for target in "${targets[@]}"; do
    if [ "$running" -ge "$(nproc)" ]; then
        wait -n || true
        running=$((running - 1))
    fi
    fuzz_target "$target" &
    running=$((running + 1))
done
wait
passed=0
failed=0
for target in "${targets[@]}"; do
    log="$build_dir/logs/$target.log"
    status=$(cat "$build_dir/logs/$target.status" 2>/dev/null || echo 1)
    executions=$(sed -n 's/^stat::number_of_executed_units:[[:space:]]*//p' "$log" | tail -n 1)
    coverage=$(grep -o ' cov: [0-9]*' "$log" | tail -n 1 | tr -dc '0-9')
    case $status in
        0) verdict=passed; passed=$((passed + 1)) ;;
        77) verdict="skipped (no network namespace allowed here)" ;;
        *) verdict="FAILED (exit status $status)"; failed=$((failed + 1)) ;;
    esac
    echo "fuzz.sh: $target: ${executions:-no} executions in $seconds s, coverage ${coverage:-unknown}, $verdict; log $log"
    if [ "$status" -ne 0 ] && [ "$status" -ne 77 ]; then
        tail -n 40 "$log" | sed 's/^/    /' >&2
    fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
