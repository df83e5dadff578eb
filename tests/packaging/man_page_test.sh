#!/usr/bin/env bash
# The manual pages render without warnings, and the page of wrenset-cli agrees with its --help:
# the same synopsis, the same options, the same exit codes and the same facts about the waits,
# the replies, the probe and the capability. With the desktop build, the page of
# wrenset-commission lists the options its --help lists. Each page names the other two under SEE
# ALSO, and each desktop entry's comment names the other program, so that whichever a user finds
# first leads to the rest.
#     man_page_test.sh CLI SOURCE_DIR [COMMISSION]
set -u
source "$(dirname "$0")/packaging_lib.sh"
cli=$1 source_dir=$2 commission=${3:-}
page="$source_dir/packaging/wrenset-cli.1"

command -v man >/dev/null || pkg_fail "needs man (scripts/setup.sh installs man-db)"

for source in "$page" "$source_dir/packaging/wrenset.1" "$source_dir/packaging/wrenset-commission.1"; do
    warnings=$(MANWIDTH=80 man --warnings -l "$source" 2>&1 >/dev/null)
    [ -z "$warnings" ] || check_failed "$(basename "$source") renders with warnings: $warnings"
done

program_help=$("$cli" --help) || pkg_fail "wrenset-cli --help failed"
# The program's help lists the commands; each command's own help says the rest.
help=$program_help
for command in $(sed -n 's/^  wrenset-cli \([a-z][a-z]*\).*/\1/p' <<<"$program_help"); do
    help+=$'\n'$("$cli" "$command" --help) || pkg_fail "wrenset-cli $command --help failed"
done
# Wide enough that no line of the page wraps or is hyphenated.
rendered=$(MANWIDTH=300 man -l "$page" 2>/dev/null)

section() {
    awk -v name="$1" '/^[A-Z]/ { inside = ($0 == name); next } inside { sub(/^ +/, ""); print }' <<<"$rendered"
}

help_synopsis=$(sed -n '/^Usage:$/,/^$/ { /^  /{ s/^  //; p } }' <<<"$program_help")
expect_eq "$(section SYNOPSIS | sed '/^$/d')" "$help_synopsis" "the page's synopsis"

long_options() { grep -oE -- '--[a-z]+' | LC_ALL=C sort -u; }
expect_eq "$(section OPTIONS | grep -E '^-' | long_options | tr '\n' ' ')" \
    "$(long_options <<<"$help" | tr '\n' ' ')" "the options the page lists"

if [ -n "$commission" ]; then
    commission_help=$("$commission" --help) || pkg_fail "wrenset-commission --help failed"
    commission_page=$(MANWIDTH=300 man -l "$source_dir/packaging/wrenset-commission.1" 2>/dev/null)
    expect_eq "$(awk '/^[A-Z]/ { inside = ($0 == "OPTIONS"); next } inside { sub(/^ +/, ""); print }' \
        <<<"$commission_page" | grep -E '^-' | long_options | tr '\n' ' ')" \
        "$(long_options <<<"$commission_help" | tr '\n' ' ')" "the options wrenset-commission's page lists"
fi

help_codes=$(sed -n '/^Exit status:/,$p' <<<"$program_help" | tr '\n' ' ' | grep -oE '(: |, )[0-9]+ ' | tr -dc '0-9\n' |
    sed '/^$/d' | tr '\n' ' ')
expect_eq "$(section 'EXIT STATUS' | grep -E '^[0-9]+ ' | cut -d' ' -f1 | tr '\n' ' ')" "$help_codes" \
    "the exit codes the page lists"

# Facts that both texts state, each as a pattern that both must match.
facts=(
    "UDP port 67"
    "101"
    "100 sec"
    "five times"
    "port 68"
    "UDP port 10001"
    "port 161"
    "two seconds"
    "Ctrl\+C"
    "cap_net_bind_service"
    "\"?public\"?"
)
flat_help=$(tr '\n' ' ' <<<"$help" | tr -s ' ')
flat_page=$(tr '\n' ' ' <<<"$rendered" | tr -s ' ')
for fact in "${facts[@]}"; do
    grep -qE -- "$fact" <<<"$flat_help" || check_failed "--help does not say '$fact'"
    grep -qE -- "$fact" <<<"$flat_page" || check_failed "the manual page does not say '$fact'"
done

programs=(wrenset wrenset-cli wrenset-commission)
for program in "${programs[@]}"; do
    see_also=$(MANWIDTH=300 man -l "$source_dir/packaging/$program.1" 2>/dev/null |
        awk '/^[A-Z]/ { inside = ($0 == "SEE ALSO"); next } inside')
    for other in "${programs[@]}"; do
        [ "$other" = "$program" ] || grep -qF "$other(1)" <<<"$see_also" ||
            check_failed "$program(1) does not name $other(1) under SEE ALSO"
    done
done

entry_field() { sed -n "s/^$2=//p" "$source_dir/packaging/$1.desktop"; }
for entry in wrenset wrenset-commission; do
    for other in wrenset wrenset-commission; do
        [ "$other" = "$entry" ] && continue
        grep -qw -- "$(entry_field "$other" Name)" <<<"$(entry_field "$entry" Comment)" ||
            check_failed "$entry.desktop's comment does not name $(entry_field "$other" Name)"
    done
    grep -qF "wrenset-cli" <<<"$(entry_field "$entry" Comment)" ||
        check_failed "$entry.desktop's comment does not name wrenset-cli"
done

finish
