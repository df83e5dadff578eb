#!/usr/bin/env bash
# Sets up the machine, builds with warnings as errors and runs every test: unit, network
# namespace and desktop tests, then the packaging tests in a stage of their own (cpack brings the
# build tree up to date, which must not happen under another test); then the same for the Windows
# build under Wine. Then it builds again with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs the unit and namespace tests in that build, then its packaging tests but the one that
# installs on this machine, and runs each fuzz target for a short while (scripts/fuzz.sh runs them
# for longer). Tests run as many at a time as there are cores, but those marked to run alone (the
# floods). Run as root on Debian 12.
# Arguments go to the first ctest run only.
#
# Each stage runs even when an earlier one failed, and the run ends with one line that sums them
# all, "N passed, N failed"; the exit status is 1 when any stage failed.
set -uo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh || exit 1

total_passed=0
total_failed=0
failed_stages=()

# run_stage NAME COMMAND [ARG...]
#     Runs COMMAND, showing its output as it comes, and adds its counts to the run's sum: ctest's
#     own summary line ("...% tests passed, F tests failed out of T"; skipped tests count as
#     neither), else the last line of the form "WORD: N passed, N failed", else the stage as one
#     test. A stage that ends with a non-zero status but counted no failure adds one failure.
run_stage() {
    local name=$1
    shift
    local output status=0
    output=$(mktemp)
    printf '\n==> test.sh: stage %s\n' "$name"
    "$@" 2>&1 | tee "$output"
    status=${PIPESTATUS[0]}

    local passed=0 failed=0 skipped=0 summary
    summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$output" | tail -n 1)
    if [ -n "$summary" ]; then
        local total
        failed=$(sed -E 's/.* ([0-9]+) tests? failed.*/\1/' <<<"$summary")
        total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$summary")
        skipped=$(grep -cE '^[[:space:]]*[0-9]+ - .* \((Skipped|Disabled)\)$' "$output")
        passed=$((total - failed - skipped))
    else
        summary=$(grep -E '^[A-Za-z0-9_ .-]+: [0-9]+ passed, [0-9]+ failed$' "$output" | tail -n 1)
        if [ -n "$summary" ]; then
            passed=$(sed -E 's/.*: ([0-9]+) passed.*/\1/' <<<"$summary")
            failed=$(sed -E 's/.* ([0-9]+) failed$/\1/' <<<"$summary")
        elif [ "$status" -eq 0 ]; then
            passed=1
        fi
    fi
    if [ "$status" -ne 0 ] && [ "$failed" -eq 0 ]; then
        failed=1
    fi
    rm -f "$output"

    total_passed=$((total_passed + passed))
    total_failed=$((total_failed + failed))
    if [ "$status" -ne 0 ]; then
        failed_stages+=("$name")
    fi
    echo "test.sh: stage $name: $passed passed, $failed failed, $skipped skipped (exit status $status)"
}

build_dir=${WRENSET_BUILD_DIR:-build}
main_tests() {
    cmake -S . -B "$build_dir" -DWRENSET_WERROR=ON &&
        cmake --build "$build_dir" -j"$(nproc)" &&
        ctest --test-dir "$build_dir" --output-on-failure --timeout 900 -j"$(nproc)" -LE packaging "$@"
}

packaging_tests() {
    ctest --test-dir "$build_dir" --output-on-failure --timeout 900 -L packaging
}

# The sanitizer build leaves out the desktop program: GTK's own allocations that live until exit
# would drown the leak report.
sanitize_dir=build-asan
sanitized_tests() {
    local flags="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all"
    CC=clang CXX=clang++ cmake -S . -B "$sanitize_dir" -DWRENSET_BUILD_GUI=OFF \
        "-DCMAKE_CXX_FLAGS=$flags" "-DCMAKE_EXE_LINKER_FLAGS=$flags" &&
        cmake --build "$sanitize_dir" -j"$(nproc)" || return 1
    sanitized_ctest -j"$(nproc)" -L 'unit|netns'
}

# sanitized_ctest CTEST-ARG...
#     Runs ctest in the sanitizer build with the sanitizers' reports going to files.
sanitized_ctest() {
    # Every report also goes to a file, so that one from a program whose exit status or standard
    # error a test does not look at still fails the run. The exit status 86 is one that no test
    # expects of wrenset-cli. The folder is open to all, as some tests run the program as nobody.
    local reports="$PWD/$sanitize_dir/sanitizer-reports" status=0
    rm -rf "$reports"
    mkdir -p "$reports"
    chmod 1777 "$reports"
    ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:exitcode=86:log_path=$reports/asan" \
        UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:exitcode=86:log_path=$reports/ubsan" \
        ctest --test-dir "$sanitize_dir" --output-on-failure --timeout 900 "$@" || status=$?
    if compgen -G "$reports/*" >/dev/null; then
        echo "test.sh: sanitizer reports:"
        cat "$reports"/*
        return 1
    fi
    return "$status"
}

# The Windows build (scripts/build-windows.sh) under Wine: the unit, namespace and desktop tests
# of wrenset.exe and wrenset-cli.exe, against the main build's peers, and the ZIP and installer.
windows_tests() {
    bash scripts/build-windows.sh &&
        ctest --test-dir "${WRENSET_WINDOWS_BUILD_DIR:-build-windows}" --output-on-failure --timeout 900 -L windows
}

run_stage main main_tests "$@"
run_stage packaging packaging_tests
run_stage windows windows_tests
run_stage sanitizers sanitized_tests
run_stage sanitized-packaging sanitized_ctest -L packaging -E '^packaging\.lifecycle$'
run_stage fuzz bash scripts/fuzz.sh 15

echo
if [ "${#failed_stages[@]}" -gt 0 ]; then
    echo "test.sh: failed stages: ${failed_stages[*]}"
fi
echo "$total_passed passed, $total_failed failed"
[ "${#failed_stages[@]}" -eq 0 ]
