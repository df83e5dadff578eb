#!/usr/bin/env bash
# A batch that grows: SIGHUP makes commission read its units file again. A unit added while the
# run waits (udhcpc) gets its settings without a restart; the unit configured before keeps its
# state (configured once, its row as it was); a faulty file is reported with its line and leaves
# the units as they were; a unit removed is dropped, which here ends the run, every unit left
# being done. With --json the same as events, and units read from standard input are kept.
set -u
source "$(dirname "$0")/commission_lib.sh" "$@"
source "$(dirname "$0")/dhcp_client_units.sh"
netns_require busybox jq

first_hw=02:00:00:00:00:61 first_ip=192.0.2.61
added_hw=02:00:00:00:00:62 added_ip=192.0.2.62
silent_hw=02:00:00:00:00:63 silent_ip=192.0.2.63
units=$NETNS_TMP/units.csv
printf 'hw,ip,name\n%s,%s,first\n%s,%s,silent\n' "$first_hw" "$first_ip" "$silent_hw" "$silent_ip" >"$units"
common=(--mask 255.255.255.0 --gateway 192.0.2.1 --verify none --no-address-check)

commission_start grows --units "$units" "${common[@]}" --timeout 60
peer_bootp first --hw "$first_hw" --replies 5 --wait-ms 3000 || check_failed "the first unit got no reply"
netns_await_text "$NETNS_TMP/grows.err" "${first_hw^^} (first) configured with $first_ip (BOOTP)" 5 ||
    check_failed "the first unit was not configured: $(cat "$NETNS_TMP/grows.err")"

# A unit added to the file, a real client that asks by DHCP.
echo "$added_hw,$added_ip,added" >>"$units"
commission_signal HUP
netns_await_text "$NETNS_TMP/grows.err" "Units file read again: 1 added, 0 removed, 0 changed; serving 3 units" 5 ||
    check_failed "no line saying the file was read again: $(cat "$NETNS_TMP/grows.err")"
told=$NETNS_TMP/told
client_unit_start udhcpc "$added_hw" 40 "$(client_unit_recorder "$told")"
netns_await_text "$told" "ip=$added_ip mask=255.255.255.0 routers=192.0.2.1" 20 ||
    check_failed "udhcpc never took the added unit's settings: $(cat "$told" 2>/dev/null)"
netns_await_text "$NETNS_TMP/grows.err" "${added_hw^^} (added) configured with $added_ip (DHCP)" 5 ||
    check_failed "the added unit was not configured: $(cat "$NETNS_TMP/grows.err")"
netns_stop "$CLIENT_PID"

# A faulty file: its line reported, the units kept.
cp "$units" "$NETNS_TMP/units.good"
echo "02:00:00:00:00:64,192.0.2.256" >>"$units"
commission_signal HUP
netns_await_text "$NETNS_TMP/grows.err" "Units file not read again: still serving the 3 units read before" 5 ||
    check_failed "no line saying the units were kept: $(cat "$NETNS_TMP/grows.err")"
grep -q "^$units:5: " "$NETNS_TMP/grows.err" || check_failed "no fault naming line 5: $(cat "$NETNS_TMP/grows.err")"

# The silent unit removed: both units left are done, and so is the run.
grep -v "$silent_hw" "$NETNS_TMP/units.good" >"$units"
commission_signal HUP
commission_finish grows
commission_lines grows
expect_eq "$CLI_STATUS" 0 "exit status"
grep -qx "Units file read again: 0 added, 1 removed, 0 changed; serving 2 units" "$NETNS_TMP/grows.lines" ||
    check_failed "no line saying the silent unit was removed: $(cat "$NETNS_TMP/grows.lines")"
expect_eq "$(grep -c "(first) configured with" "$NETNS_TMP/grows.lines")" 1 "the first unit: configured, said once"
[[ $(summary_row grows "$first_hw") =~ ^${first_hw^^}\ $first_ip\ BOOTP\ [0-9:]{8}\ -\ first$ ]] ||
    check_failed "the first unit's row: $(cat "$NETNS_TMP/grows.out")"
[[ $(summary_row grows "$added_hw") =~ ^${added_hw^^}\ $added_ip\ DHCP\ [0-9:]{8}\ -\ added$ ]] ||
    check_failed "the added unit's row: $(cat "$NETNS_TMP/grows.out")"
expect_eq "$(summary_row grows "$silent_hw")" "" "no row of the removed unit"
expect_eq "$(tail -n 1 "$NETNS_TMP/grows.out")" "Done: 2 of 2 configured." "the end line"

# With --json: the events; then units read from standard input, which cannot be read again.
printf '%s,%s\n' "$silent_hw" "$silent_ip" >"$units"
commission_start json --units "$units" "${common[@]}" --timeout 20 --json
echo "$first_hw,$first_ip" >>"$units"
commission_signal HUP
netns_await_text "$NETNS_TMP/json.out" '"units_read_again"' 5 || check_failed "json: no units_read_again event"
commission_signal INT
commission_finish json
expect_eq "$CLI_STATUS" 130 "json: exit status"
expect_eq "$(jq -c 'select(.event == "units_read_again") | [.added, .removed, .changed, .units]' "$NETNS_TMP/json.out")" \
    "[1,0,0,2]" "json: the units_read_again event"
expect_eq "$(jq -c 'select(.event == "summary") | [.units[].hw]' "$NETNS_TMP/json.out")" \
    "[\"${silent_hw^^}\",\"${first_hw^^}\"]" "json: the summary's units"

COMMISSION_STDIN=$units commission_start stdin --units - "${common[@]}" --timeout 20 --json
commission_signal HUP
netns_await_text "$NETNS_TMP/stdin.out" '"units_kept"' 5 || check_failed "stdin: no units_kept event"
commission_signal INT
commission_finish stdin
expect_eq "$CLI_STATUS" 130 "stdin: exit status"
expect_eq "$(jq -c 'select(.event == "units_kept") | [.why, .units]' "$NETNS_TMP/stdin.out")" '["standard_input",2]' \
    "stdin: the units_kept event"

finish
