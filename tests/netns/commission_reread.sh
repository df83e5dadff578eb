#!/usr/bin/env bash
# SIGHUP reads the units file on a thread of its own: a real client (udhcpc) gets its lease while
# a large file is read again, and the file is then taken; a file that keeps changing while it is
# read (one that no longer lists the configured unit) is not taken, and that unit keeps its state.
set -u
source "$(dirname "$0")/commission_lib.sh" "$@"
source "$(dirname "$0")/dhcp_client_units.sh"
netns_require busybox

first_hw=02:00:00:00:00:81 first_ip=192.0.2.81
silent_hw=02:00:00:00:00:82 silent_ip=192.0.2.82
units=$NETNS_TMP/units.csv
list() {
    printf 'hw,ip,name\n'
    for unit in "$@"; do
        echo "$unit"
    done
}
list "$first_hw,$first_ip,first" "$silent_hw,$silent_ip,silent" >"$units"
# The same list with two million lines of notes after it: some 80 MB, which takes a while to read.
padded() {
    list "$@"
    yes '# a note of the kind a long list keeps, on a line of its own, to make the file large' |
        head -n 2000000
}
common=(--mask 255.255.255.0 --gateway 192.0.2.1 --verify none --no-address-check)

commission_start reread --units "$units" "${common[@]}" --timeout 60
padded "$first_hw,$first_ip,first" "$silent_hw,$silent_ip,silent" >"$NETNS_TMP/big.csv"
mv "$NETNS_TMP/big.csv" "$units"
commission_signal HUP
told=$NETNS_TMP/told
client_unit_start udhcpc "$first_hw" 40 "$(client_unit_recorder "$told")"
netns_await_text "$told" "ip=$first_ip mask=255.255.255.0 routers=192.0.2.1" 20 ||
    check_failed "udhcpc took no lease while the file was read: $(cat "$told" 2>/dev/null)"
netns_stop "$CLIENT_PID"
netns_await_text "$NETNS_TMP/reread.err" "Units file read again: 0 added, 0 removed, 0 changed; serving 2 units" 20 ||
    check_failed "the large file was not taken: $(cat "$NETNS_TMP/reread.err")"

# A file without the first unit, written to all the while it is read: not taken.
padded "$silent_hw,$silent_ip,silent" >"$units"
(
    for _ in $(seq 400); do
        echo "# written while it is read" >>"$units"
        sleep 0.01
    done
) &
writer=$!
commission_signal HUP
netns_await_text "$NETNS_TMP/reread.err" "Units file changed while it was read: still serving the 2 units read before" 20 ||
    check_failed "no line saying the file changed while it was read: $(cat "$NETNS_TMP/reread.err")"
wait "$writer"
commission_signal INT
commission_finish reread
commission_lines reread
expect_eq "$CLI_STATUS" 130 "exit status"
grep "removed" "$NETNS_TMP/reread.lines" | grep -qv " 0 removed" &&
    check_failed "a unit was removed: $(cat "$NETNS_TMP/reread.lines")"
expect_eq "$(grep -c "(first) configured with" "$NETNS_TMP/reread.lines")" 1 "the first unit: configured, said once"
[[ $(summary_row reread "$first_hw") =~ ^${first_hw^^}\ $first_ip\ DHCP\ [0-9:]{8}\ -\ first$ ]] ||
    check_failed "the first unit's row: $(cat "$NETNS_TMP/reread.out")"

finish
