#!/bin/bash
# The first contact with each program: its --help fits one screen of 25 lines; the commands a new
# user starts with show one example, whose options the help itself lists, and name the manual
# page that holds the rest; a usage error of listen, commission and the window's program is two
# lines on standard error, the problem and where the help is, with status 2.
#     help_test.sh SOURCE_DIR CLI [COMMISSION]
set -u
source "$(dirname "$0")/../netns/checks.sh"
source_dir=$1 cli=$2 commission=${3:-}
out=$(mktemp)
err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
max_lines=25

long_options() { grep -oE -- '--[a-z][a-z-]*' | LC_ALL=C sort -u; }

# name | program (cli or commission) | its command | a usage error's arguments ("" none) |
# whether its help shows an example. configure's and verify's texts are the dialog's own and
# stay as they are.
while IFS='|' read -r name program command error_arguments has_example; do
    if [ "$program" = commission ]; then
        [ -n "$commission" ] || continue
        binary=$commission invocation=wrenset-commission
    else
        binary=$cli invocation="wrenset-cli${command:+ $command}"
    fi
    page=${invocation%% *}

    STATUS=0
    timeout 10 "$binary" $command --help >"$out" 2>"$err" || STATUS=$?
    expect_eq "$STATUS" 0 "$name --help: exit status"
    lines=$(wc -l <"$out")
    [ "$lines" -le "$max_lines" ] || check_failed "$name --help is $lines lines, more than $max_lines"
    if [ "$has_example" = yes ]; then
        example=$(sed -n '/^Example/{n;p;q}' "$out")
        [[ $example == "    $invocation "* ]] ||
            check_failed "$name --help: no example of '$invocation' under an Example line: '$example'"
        unknown=$(LC_ALL=C comm -23 <(long_options <<<"$example") <(grep -v '^    ' "$out" | long_options))
        [ -z "$unknown" ] || check_failed "$name --help: its example uses options it does not list: $unknown"
        grep -q "man $page\$\|$page(1)" "$out" || check_failed "$name --help names no manual page"
        [ -f "$source_dir/packaging/$page.1" ] || check_failed "$name --help names a page that is not there: $page.1"
    fi

    [ -n "$error_arguments" ] || continue
    eval "set -- $error_arguments"
    STATUS=0
    timeout 10 "$binary" $command "$@" >"$out" 2>"$err" || STATUS=$?
    expect_eq "$STATUS" 2 "$name usage error: exit status"
    expect_file "$out" "" "$name usage error: standard output"
    expect_eq "$(wc -l <"$err")" 2 "$name usage error: lines on standard error"
    [[ $(head -n 1 "$err") == "$page: "* ]] || check_failed "$name usage error: the problem: $(head -n 1 "$err")"
    expect_eq "$(sed -n 2p "$err")" "See '$invocation --help'." "$name usage error: the hint"
done <<'ROWS'
wrenset-cli|cli|||yes
listen|cli|listen|--count 0 --interface $'no\tsuch'|yes
listen-unknown-option|cli|listen|--bogus --interface $'no\tsuch'|yes
commission|cli|commission|--units /nonexistent --verify snmp2|yes
commission-no-units|cli|commission|--json|yes
configure|cli|configure||no
verify|cli|verify||no
wrenset-commission|commission||--verify sometimes|yes
wrenset-commission-no-value|commission||--units|yes
ROWS

finish
