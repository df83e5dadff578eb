#!/usr/bin/env bash
# commission's progress while it waits for a unit that never comes, the other one configured:
# with standard error a pipe, the line every 10 s after the local time; with --json, the
# progress event; on a terminal (through script), the status line kept in place from the start,
# never ended by a newline, and erased before the summary. Every event line starts with the time.
set -u
source "$(dirname "$0")/commission_lib.sh" "$@"
netns_require jq script

hw=02:00:00:00:00:51 ip=192.0.2.51 silent_hw=02:00:00:00:00:52 silent_ip=192.0.2.52
printf '%s,%s\n%s,%s\n' "$hw" "$ip" "$silent_hw" "$silent_ip" >"$NETNS_TMP/units.csv"
# Ends at 14 s: one progress line, at 10 s.
common=(--units "$NETNS_TMP/units.csv" --mask 255.255.255.0 --gateway 192.0.2.1 --verify none
    --no-address-check --timeout 14)

commission_start pipe "${common[@]}"
peer_bootp pipe --hw "$hw" --replies 5 --wait-ms 3000 || check_failed "pipe: the unit got no reply"
netns_await_text "$NETNS_TMP/pipe.err" "Waiting for 1 of 2 units: 1 configured" 12 ||
    check_failed "pipe: no progress line within 12 s: $(cat "$NETNS_TMP/pipe.err")"
commission_finish pipe
commission_lines pipe
expect_eq "$CLI_STATUS" 1 "pipe: exit status"
expect_eq "$(grep -cxE "$LINE_TIME$PROGRESS_LINE" "$NETNS_TMP/pipe.err")" 1 "pipe: progress lines in 14 s"
grep -qxE "${LINE_TIME}Waiting for 1 of 2 units: 1 configured" "$NETNS_TMP/pipe.err" ||
    check_failed "pipe: the progress line: $(cat "$NETNS_TMP/pipe.err")"
expect_file "$NETNS_TMP/pipe.lines" "Serving 2 units on UDP port 67
Replied to the BOOTP request of ${hw^^} on $NETNS_ADMIN_IF with $ip: 5 of 5 sends went out
${hw^^} configured with $ip (BOOTP)
" "pipe: the event lines"

commission_start json "${common[@]}" --json
peer_bootp json --hw "$hw" --replies 5 --wait-ms 3000 || check_failed "json: the unit got no reply"
netns_await_text "$NETNS_TMP/json.out" '"event":"progress"' 12 ||
    check_failed "json: no progress event within 12 s: $(cat "$NETNS_TMP/json.out")"
commission_finish json
commission_lines json
expect_eq "$CLI_STATUS" 1 "json: exit status"
expect_eq "$(jq -c 'select(.event == "progress") | [.units, .waiting, .configured, .active, (.time | test("^[0-9]{4}-"))]' \
    "$NETNS_TMP/json.out")" "[2,1,1,0,true]" "json: the progress event"
expect_eq "$(grep -cE "$PROGRESS_LINE" "$NETNS_TMP/json.err")" 0 "json: progress lines on standard error"
expect_eq "$(cat "$NETNS_TMP/json.lines")" "Serving 2 units on UDP port 67" "json: standard error"

# script gives the run a terminal, and keeps what it showed, control sequences and all.
typescript=$NETNS_TMP/terminal.typescript
command=$(printf '%q ' env LD_PRELOAD="$WRENSET_FD_AUDIT_LIB" WRENSET_FD_AUDIT="$AUDIT_DIR/terminal" \
    "$WRENSET_CLI" commission "${common[@]}")
netns_start 90 "$NETNS_ADMIN" script -q -f -e -c "$command" "$typescript" </dev/null >/dev/null 2>&1
CLI_PID=$NETNS_PID
netns_await_text "$typescript" "Waiting for 2 of 2 units: 0 configured" 10 ||
    check_failed "terminal: no status line at start: $(cat -v "$typescript")"
peer_bootp terminal --hw "$hw" --replies 5 --wait-ms 3000 || check_failed "terminal: the unit got no reply"
netns_await_text "$typescript" "Waiting for 1 of 2 units: 1 configured" 5 ||
    check_failed "terminal: the status line was not kept current: $(cat -v "$typescript")"
commission_finish terminal
expect_eq "$CLI_STATUS" 1 "terminal: exit status"
shown=$(sed '1d;$d' "$typescript")
erase=$'\r\e[K' cr=$'\r'
[[ $shown == *"${erase}Waiting for 2 of 2 units: 0 configured${erase}"* ]] ||
    check_failed "terminal: the status line at start is not drawn and erased in place: $(cat -v <<<"$shown")"
# The request's two event lines go out together: the status line makes way for both.
clock='[0-9][0-9]:[0-9][0-9]:[0-9][0-9]'
[[ $shown == *"$erase"$clock" Replied to the BOOTP request of ${hw^^} "*"$cr"$'\n'$clock" ${hw^^} configured with $ip (BOOTP)$cr"$'\n'"Waiting for"* ]] ||
    check_failed "terminal: the event lines do not take the status line's place: $(cat -v <<<"$shown")"
expect_eq "$(grep -caE "Waiting for [^$cr]*$cr?\$" <<<"$shown")" 0 "terminal: status lines ended by a newline"
after=${shown##*"$erase"}
[[ $after != *"Waiting for"* && $after == *"Ended at the time limit: 1 of 2 configured."* ]] ||
    check_failed "terminal: the status line is not erased before the summary: $(cat -v <<<"$after")"

finish
