#!/bin/bash
# wrenset-cli's help, version and usage errors, as a user meets them: --help and -h of the
# program and of every command its usage lists print that usage on standard output with status
# 0; -V is --version; a usage error prints the problem, quoting what was typed with its control
# characters escaped, and the command's usage or where to find it on standard error with status 2.
#     usage_test.sh CLI
# Every usage-error row leaves at least one setting invalid (for listen, a missing interface checked
# last), so that no row could reach a socket even if the command line were wrongly accepted.
set -u
source "$(dirname "$0")/../netns/checks.sh"
cli=$1
out=$(mktemp)
err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT

# run ARG...: runs the program; sets STATUS, its outputs in $out and $err.
run() {
    STATUS=0
    timeout 10 "$cli" "$@" >"$out" 2>"$err" || STATUS=$?
}

# expect NAME STATUS STDOUT STDERR
expect() {
    expect_eq "$STATUS" "$2" "$1: exit status"
    expect_file "$out" "$3" "$1: standard output"
    expect_file "$err" "$4" "$1: standard error"
}

run --help
program_usage=$(cat "$out")
mapfile -t commands < <(sed -n 's/^  wrenset-cli \([a-z][a-z-]*\) .*/\1/p' "$out" | uniq)
[ "${#commands[@]}" -ge 2 ] || check_failed "--help lists fewer than two commands: ${commands[*]}"
version="Wrenset        Version  2.0"

# The program's own options: name | arguments | status | standard output | standard error, the
# last two with @usage for the program's usage and \x escapes.
while IFS='|' read -r name arguments status stdout stderr; do
    eval "set -- $arguments"
    run "$@"
    stdout=$(printf '%b' "${stdout//@usage/$program_usage}")
    stderr=$(printf '%b' "${stderr//@usage/$program_usage}")
    expect "$name" "$status" "${stdout:+$stdout$'\n'}" "${stderr:+$stderr$'\n'}"
done <<'ROWS'
help|--help|0|@usage|
help-short|-h|0|@usage|
version|--version|0|Wrenset        Version  2.0|
version-short|-V|0|Wrenset        Version  2.0|
no-command||2||wrenset-cli: no command given\n@usage
unknown-command|bogus|2||wrenset-cli: unknown command 'bogus'\n@usage
unknown-command-escaped|$'\e[31mred'|2||wrenset-cli: unknown command '\\x1b[31mred'\n@usage
ROWS

# Every command the usage lists takes --help and -h, anywhere among its arguments, and prints its
# own usage: the same both ways, starting with its line of the program's usage.
for command in "${commands[@]}"; do
    run "$command" --help
    help=$(cat "$out")
    expect "$command --help" 0 "$help"$'\n' ""
    # A command may have several synopsis lines; its help starts with all of them.
    synopsis=$(grep "^  wrenset-cli $command " <<<"$program_usage")
    expect_eq "$(sed -n "2,$(($(wc -l <<<"$synopsis") + 1))p" <<<"$help")" "$synopsis" \
        "$command --help: its synopsis lines"
    expect_eq "$(sed -n 1p <<<"$help")" "Usage:" "$command --help: its first line"
    grep -q '^Exit status:' <<<"$help" || check_failed "$command --help says nothing of the exit status"
    run "$command" -h
    expect "$command -h" 0 "$help"$'\n' ""
    run "$command" --bogus-option -h
    expect "$command --bogus-option -h" 0 "$help"$'\n' ""
done

# Usage errors: name | command | arguments | the problem (after "wrenset-cli: "). configure and
# verify follow it with their whole usage; listen and commission, whose help is longer, with a
# line naming it.
while IFS='|' read -r name command arguments problem; do
    eval "set -- $arguments"
    run "$command" "$@"
    case $command in
    listen | commission) after="See 'wrenset-cli $command --help'." ;;
    *) after=$("$cli" "$command" --help) ;;
    esac
    expect "$name" 2 "" "wrenset-cli: $problem"$'\n'"$after"$'\n'
done <<'ROWS'
configure-missing|configure|--ip 192.0.2.20 --mask 255.255.255.0|configure needs --ip, --mask, --gateway and --hw
configure-unknown-option|configure|--ip 192.0.2.20 --bogus|unknown or incomplete option '--bogus'
configure-option-escaped|configure|--ip 192.0.2.20 $'--\aring'|unknown or incomplete option '--\x07ring'
configure-no-value|configure|--ip|unknown or incomplete option '--ip'
configure-stray-escaped|configure|--ip 192.0.2.20 $'stray\e]0;title\a'|unexpected argument 'stray\x1b]0;title\x07'
configure-no-interface|configure|--ip 192.0.2.20 --mask 255.255.255.0 --gateway 192.0.2.1 --hw not-hex --interface $'no\tsuch'|no such interface 'no\x09such'
configure-no-interface-escape|configure|--ip 192.0.2.20 --mask 255.255.255.0 --gateway 192.0.2.1 --hw not-hex --interface $'\e[2Jx'|no such interface '\x1b[2Jx'
configure-loopback-interface|configure|--ip 192.0.2.20 --mask 255.255.255.0 --gateway 192.0.2.1 --hw not-hex --interface lo|'lo' is a loopback interface, on which no unit can be
verify-no-address|verify|--community public|verify needs --ip
verify-no-value|verify|--ip|unknown or incomplete option '--ip'
verify-stray-escaped|verify|--ip 192.0.2.256 $'a\nb'|unexpected argument 'a\x0ab'
verify-configure-option|verify|--ip 192.0.2.256 --mask 255.255.255.0|unknown or incomplete option '--mask'
listen-count-zero|listen|--count 0 --interface $'no\tsuch'|--count takes a whole number from 1 to 1000000, not '0'
listen-count-text|listen|--count 1x --interface $'no\tsuch'|--count takes a whole number from 1 to 1000000, not '1x'
listen-timeout-negative|listen|--timeout -1 --interface $'no\tsuch'|--timeout takes whole seconds from 1 to 86400, not '-1'
listen-timeout-escaped|listen|--timeout $'5\e[2J' --interface $'no\tsuch'|--timeout takes whole seconds from 1 to 86400, not '5\x1b[2J'
listen-timeout-over-a-day|listen|--timeout 86401 --interface $'no\tsuch'|--timeout takes whole seconds from 1 to 86400, not '86401'
listen-no-interface|listen|--json --interface $'no\tsuch'|no such interface 'no\x09such'
listen-flag-value|listen|--json=yes --interface $'no\tsuch'|unknown or incomplete option '--json=yes'
listen-stray|listen|--verbose stray --interface $'no\tsuch'|unexpected argument 'stray'
verify-community|verify|--ip 192.0.2.256 --community $'publi\x7f'|the community must be exactly six printable ASCII characters
commission-nothing|commission|--json|commission needs --units FILE, or --hw, --ip, --mask and --gateway
commission-both|commission|--units /nonexistent --hw 02:00:00:00:00:01 --ip 192.0.2.256 --mask 255.255.255.0 --gateway 192.0.2.1|commission needs --units FILE, or --hw, --ip, --mask and --gateway
commission-incomplete|commission|--hw 02:00:00:00:00:01 --ip 192.0.2.256 --mask 255.255.255.0|commission needs --units FILE, or --hw, --ip, --mask and --gateway
commission-verify|commission|--units /nonexistent --verify snmp2|--verify takes snmp, ping or none, not 'snmp2'
commission-verify-escaped|commission|--units /nonexistent --verify $'\e[2J'|--verify takes snmp, ping or none, not '\x1b[2J'
commission-community|commission|--units /nonexistent --community $'priv\x7f'|the community must be 1 to 32 printable ASCII characters
commission-verify-within|commission|--units /nonexistent --verify-within 0|--verify-within takes whole seconds from 1 to 86400, not '0'
commission-verify-within-over|commission|--units /nonexistent --verify-within 86401|--verify-within takes whole seconds from 1 to 86400, not '86401'
commission-timeout|commission|--units /nonexistent --timeout 5s|--timeout takes whole seconds from 1 to 86400, not '5s'
commission-timeout-sign|commission|--units /nonexistent --timeout +5|--timeout takes whole seconds from 1 to 86400, not '+5'
commission-no-interface|commission|--units /nonexistent --interface $'no\tsuch'|no such interface 'no\x09such'
commission-stray|commission|--units /nonexistent extra|unexpected argument 'extra'
commission-report-format|commission|--units /nonexistent --report /nonexistent/r.csv --report-format xlsx|--report-format takes csv, csv-semicolon or json, not 'xlsx'
commission-report-format-alone|commission|--units /nonexistent --report-format json|--report-format is the form of --report FILE: give --report too
ROWS

finish
