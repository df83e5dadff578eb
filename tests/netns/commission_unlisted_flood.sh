#!/usr/bin/env bash
# A flood of new hardware addresses: the test peer sends BOOTP requests from 20,000 made-up
# addresses a second for 10 s (bounded in count and time), and a real unit (busybox udhcpc)
# asks a second into it. The unit gets its lease while the flood still runs, and the run's lines
# stay bounded: at most 100 heard lines a 10-second window, the rest told as counts ("and N more
# unlisted addresses in the last 10 s"), in the text lines and in JSON alike: the lines' run
# tells its last count when its window ends, the JSON run when it is ended before that.
set -u
source "$(dirname "$0")/commission_lib.sh" "$@"
source "$(dirname "$0")/dhcp_client_units.sh"
netns_require busybox

rate=20000
seconds=10
unit_hw=02:00:00:00:00:91 unit_ip=192.0.2.91
# The flood's addresses are the unit's with the second byte inverted: 02:ff:... The spare never
# asks, so that the run goes on until it is ended.
printf '%s,%s\n02:00:00:00:00:92,192.0.2.92\n' "$unit_hw" "$unit_ip" >"$NETNS_TMP/units.csv"

for run in lines json; do
    json=()
    [ "$run" = json ] && json=(--json)
    commission_start "$run" --units "$NETNS_TMP/units.csv" --mask 255.255.255.0 --gateway 192.0.2.1 \
        --verify none --timeout 40 "${json[@]}"
    netns_check "$NETNS_UNIT"
    netns_start 30 "$NETNS_UNIT" "$WRENSET_PEER" flood --device "$NETNS_UNIT_IF" --hw "$unit_hw" --kind fresh \
        --rate "$rate" --seconds "$seconds" --count $((rate * seconds)) --wait-ms 0 >"$NETNS_TMP/$run.flood" 2>&1
    flood=$NETNS_PID
    sleep 1
    told="$NETNS_TMP/$run.told"
    client_unit_start udhcpc "$unit_hw" 30 "$(client_unit_recorder "$told")"
    if netns_await_text "$told" "ip=" 8; then
        expect_eq "$(head -n 1 "$told" | cut -d ' ' -f 1)" "ip=$unit_ip" "$run: what udhcpc was told"
        netns_running "$flood" || check_failed "$run: udhcpc was served only after the flood had ended"
    else
        check_failed "$run: udhcpc was not served during the flood: $(cat "$NETNS_TMP/clients/udhcpc.log")"
    fi
    netns_stop "$CLIENT_PID"
    netns_wait "$flood" 20 >/dev/null || check_failed "$run: the flood did not end: $(cat "$NETNS_TMP/$run.flood")"
    grep -q "^sent [0-9]* fresh datagrams in " "$NETNS_TMP/$run.flood" ||
        check_failed "$run: the flooder did not send: $(cat "$NETNS_TMP/$run.flood")"
    echo "$run: $(grep '^sent ' "$NETNS_TMP/$run.flood")"
    # The last window's count is told once it ends, 10 s after it began.
    [ "$run" = lines ] && sleep 11
    commission_signal TERM
    commission_finish "$run"
done

commission_lines lines
heard=$(grep -cE '^Heard .* from 02:FF:' "$NETNS_TMP/lines.lines")
left_out=$(grep -E '^and [0-9,]+ more unlisted address(es)? in the last 10 s$' "$NETNS_TMP/lines.lines" |
    sed -E 's/^and ([0-9,]+) .*/\1/; s/,//g' | awk '{ sum += $1 } END { print sum + 0 }')
echo "lines: $heard heard lines, ${left_out:-0} addresses told as counts"
[ "$heard" -ge 1 ] && [ "$heard" -le 300 ] || check_failed "lines: $heard heard lines, not 1 to 300"
[ "${left_out:-0}" -ge 1000 ] || check_failed "lines: no count of the addresses left out: $(tail -n 5 "$NETNS_TMP/lines.lines")"
grep -qxF "${unit_hw^^} configured with $unit_ip (DHCP)" "$NETNS_TMP/lines.lines" ||
    check_failed "lines: no line saying the unit was configured"
[ "$(wc -l <"$NETNS_TMP/lines.err")" -lt 1000 ] || check_failed "lines: $(wc -l <"$NETNS_TMP/lines.err") lines written"

heard=$(jq -c 'select(.event == "heard")' "$NETNS_TMP/json.out" | wc -l)
left_out=$(jq -s '[.[] | select(.event == "heard_left_out") | .count] | add // 0' "$NETNS_TMP/json.out")
echo "json: $heard heard events, $left_out addresses told as counts"
[ "$heard" -ge 1 ] && [ "$heard" -le 300 ] || check_failed "json: $heard heard events, not 1 to 300"
[ "$left_out" -ge 1000 ] || check_failed "json: no count of the addresses left out"
expect_eq "$(jq -c 'select(.event == "heard_left_out") | .within_s' "$NETNS_TMP/json.out" | sort -u)" 10 \
    "json: each count's window"
expect_eq "$(jq -c 'select(.event == "summary") | .unlisted | length' "$NETNS_TMP/json.out")" 256 \
    "json: the summary keeps the first 256 unlisted addresses"
[ "$(wc -l <"$NETNS_TMP/json.out")" -lt 1000 ] || check_failed "json: $(wc -l <"$NETNS_TMP/json.out") lines written"

finish
