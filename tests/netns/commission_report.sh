#!/usr/bin/env bash
# The report and the units file as files: --report naming the units file, by any name of it, is
# refused before serving and the list is left as it was; a run stopped by SIGINT or SIGTERM writes
# its report whole and leaves nothing beside it, never writing through what was planted at a name
# a writer might guess, and another user's private report stays theirs; a ';' units file with a
# byte-order mark gets its report in that form, with the unlisted device heard; a list of a million
# lines of one unit is told in at most the cap of fault lines.
set -u
source "$(dirname "$0")/commission_lib.sh" "$@"

units=$NETNS_TMP/units.csv
printf '02:00:00:00:00:71,192.0.2.71\n' >"$units"
ln -s "$units" "$NETNS_TMP/symlink.csv"
ln "$units" "$NETNS_TMP/hardlink.csv"
common=(--mask 255.255.255.0 --gateway 192.0.2.1 --verify none --no-address-check)

# name | --report
while IFS='|' read -r name report; do
    commission_launch "$name" --units "$units" "${common[@]}" --timeout 5 --report "$report"
    commission_finish "$name"
    expect_eq "$CLI_STATUS" 2 "$name: exit status"
    expect_eq "$(head -n 1 "$NETNS_TMP/$name.err")" \
        "wrenset-cli: --report '$report' is the units file: the report would overwrite the list of units" \
        "$name: the first line on standard error"
    grep -q "Serving" "$NETNS_TMP/$name.err" && check_failed "$name: the run served"
    expect_eq "$(cat "$units")" "02:00:00:00:00:71,192.0.2.71" "$name: the units file"
done <<ROWS
same|$units
dotted|$NETNS_TMP/./units.csv
symlink|$NETNS_TMP/symlink.csv
hardlink|$NETNS_TMP/hardlink.csv
ROWS

# What a writer must not write through: a link to it waits at the names one might guess.
victim=$NETNS_TMP/victim
echo "not to be written" >"$victim"
# name | signal | exit status | the old report's owner and mode (empty: no old report)
while IFS='|' read -r name signal status owner; do
    folder=$NETNS_TMP/$name
    mkdir "$folder"
    report=$folder/report.csv
    if [ -n "$owner" ]; then
        echo "an old report" >"$report"
        chown "${owner% *}:${owner% *}" "$report"
        chmod "${owner#* }" "$report"
    fi
    commission_start "$name" --units "$units" "${common[@]}" --timeout 60 --report "$report"
    pid=$(ps -o pid= --ppid "$CLI_PID" | tr -d ' ')
    for planted in "$report.new-$pid" "$folder/.report.csv.tmp" "$folder/.report.csv.new"; do
        ln -s "$victim" "$planted"
    done
    commission_signal "$signal"
    commission_finish "$name"
    expect_eq "$CLI_STATUS" "$status" "$name: exit status"
    expect_eq "$(head -c 6 "$report")" "hw,ip," "$name: the report's header"
    grep -qi "^02:00:00:00:00:71,192.0.2.71," "$report" || check_failed "$name: no row of the unit: $(cat "$report")"
    expect_eq "$(cat "$victim")" "not to be written" "$name: the file behind the planted links"
    expect_eq "$(cd "$folder" && ls -A | sort | tr '\n' ' ')" \
        ".report.csv.new .report.csv.tmp report.csv report.csv.new-$pid " "$name: the folder's files"
    expect_eq "$(stat -c '%u %a' "$report")" "${owner:-0 644}" "$name: the report's owner and mode"
done <<'ROWS'
int|INT|130|
term|TERM|143|
private|TERM|143|65534 600
ROWS

# A spreadsheet's ';' export with a byte-order mark: the report comes in the same form, the unit's
# name quoted where it holds the separator, and the unlisted device heard in a row after the unit.
semicolon=$NETNS_TMP/semicolon.csv
printf '\xef\xbb\xbfName;MAC;IP\r\n"pump;3";02:00:00:00:00:71;192.0.2.71\r\n' >"$semicolon"
report=$NETNS_TMP/semicolon-report.csv
commission_start semicolon --units "$semicolon" "${common[@]}" --timeout 60 --report "$report"
# A DHCPDISCOVER from an unlisted address, its host name "cam;7".
peer_bootp semicolon-unlisted --hw 02:00:00:00:00:99 --options 3501010c0563616d3b37ff --wait-ms 200 ||
    check_failed "semicolon: the peer failed"
netns_await_text "$NETNS_TMP/semicolon.err" "from 02:00:00:00:00:99" 10 ||
    check_failed "semicolon: the unlisted request was not heard"
commission_signal TERM
commission_finish semicolon
expect_eq "$CLI_STATUS" 143 "semicolon: exit status"
expect_eq "$(head -c 11 "$report" | od -An -tx1 | tr -d ' \n')" efbbbf68773b69703b6d61 \
    "semicolon: the report's first bytes (a byte-order mark, then hw;ip;ma)"
grep -q '^02:00:00:00:00:71;192.0.2.71;255.255.255.0;192.0.2.1;"pump;3";' "$report" ||
    check_failed "semicolon: no row of the unit: $(cat "$report")"
grep -q $'^02:00:00:00:00:99;;;;"cam;7";;;;;unlisted;heard asking once on [^;]* by DHCPDISCOVER\r$' "$report" ||
    check_failed "semicolon: no row of the unlisted device: $(cat "$report")"

# A million lines of one unit: a hundred faults, then how many more.
million=$NETNS_TMP/million.csv
yes 02:00:00:00:00:71,192.0.2.71 | head -n 1000000 >"$million"
commission_launch million --units "$million" "${common[@]}" --timeout 5
commission_finish million
expect_eq "$CLI_STATUS" 2 "million: exit status"
expect_eq "$(wc -l <"$NETNS_TMP/million.err")" 101 "million: lines on standard error"
expect_eq "$(head -n 1 "$NETNS_TMP/million.err")" \
    "$million:2: hardware address 02:00:00:00:00:71 is on line 1 too" "million: the first fault"
expect_eq "$(tail -n 1 "$NETNS_TMP/million.err")" "$million: (and 999899 more lines listing a unit twice)" \
    "million: the last line"

finish
