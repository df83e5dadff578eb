#!/usr/bin/env bash
# Several units from one units file in one run, each a BOOTP request of the test peer from its
# own hardware address and each verified by its own snmpd at its new address: every unit is
# configured and active, the events come as JSON lines, the summary has a row per unit, exit 0.
# Then a unit that never comes: the others are served and verified, the run ends at --timeout
# with exit 1 and the summary says "no" for it. Then Ctrl+C: exit 130, after the summary. Last,
# ten thousand units and a reader that takes the summary only after a while: all of it arrives.
# Each unit is a device of its own holding its address from the start, so these runs ask with
# --no-address-check to be served on request (commission_in_use.sh is about the check).
set -u
source "$(dirname "$0")/commission_lib.sh" "$@"
source "$(dirname "$0")/snmpd_unit.sh"
netns_require snmpd ss

hw=(02:00:00:00:00:11 02:00:00:00:00:12 02:00:00:00:00:13)
ip=(192.0.2.21 192.0.2.22 192.0.2.23)
cat >"$NETNS_TMP/units.csv" <<CSV
# hall 3
hw,ip,mask,gateway
${hw[0]},${ip[0]}
${hw[1]},${ip[1]},255.255.255.0

${hw[2]},${ip[2]},,192.0.2.1   # a gateway of its own
CSV
# An answer counts only on a neighbour entry confirmed since the probe that asked for it: the
# admin side takes a quiet neighbour for stale after 1 to 3 s and asks it again after 1 s
# (instead of 15 to 45 s and 5 s), so that a run right after another sees its units confirmed
# anew in seconds.
ip netns exec "$NETNS_ADMIN" sysctl -q -w "net.ipv4.neigh.$NETNS_ADMIN_IF.base_reachable_time_ms=2000" \
    "net.ipv4.neigh.$NETNS_ADMIN_IF.delay_first_probe_time=1"
for i in 0 1 2; do
    netns_unit_device "${hw[$i]}" "${ip[$i]}/24"
    snmpd_unit_start 60 "${ip[$i]}" public "snmpd$i" || netns_fail "snmpd for ${ip[$i]} did not start"
done

# All three come.
commission_start all --units "$NETNS_TMP/units.csv" --mask 255.255.255.0 --gateway 192.0.2.254 \
    --verify-within 20 --json --no-address-check
for i in 0 1 2; do
    peer_bootp "all$i" --hw "${hw[$i]}" --xid "0000001$i" --replies 5 --wait-ms 3000 ||
        check_failed "unit ${hw[$i]}: the peer got fewer than 5 replies"
done
commission_finish all
commission_lines all
expect_eq "$CLI_STATUS" 0 "all: exit status"
expect_eq "$(cat "$NETNS_TMP/all.lines")" "Serving 3 units on UDP port 67; verifying by snmp" "all: standard error"
# The events of each unit, in order, and then one summary.
events=$(jq -r 'select(.event != "summary" and .event != "progress") | [.event, .hw, .ip, (.kind // ""), (.interface // "")] | join(" ")' \
    "$NETNS_TMP/all.out")
for i in 0 1 2; do
    expect_eq "$(grep -i " ${hw[$i]} " <<<"$events")" \
        "replied ${hw[$i]^^} ${ip[$i]} BOOTP $NETNS_ADMIN_IF
configured ${hw[$i]^^} ${ip[$i]} BOOTP 
active ${hw[$i]^^} ${ip[$i]}  " "all: the events of ${hw[$i]}"
done
expect_eq "$(jq -c 'select(.event == "summary") | [.units[] | [.hw, .ip, .protocol, .verified]]' "$NETNS_TMP/all.out")" \
    "[[\"${hw[0]^^}\",\"${ip[0]}\",\"BOOTP\",\"active\"],[\"${hw[1]^^}\",\"${ip[1]}\",\"BOOTP\",\"active\"],[\"${hw[2]^^}\",\"${ip[2]}\",\"BOOTP\",\"active\"]]" \
    "all: the summary"
expect_eq "$(jq -c 'select(.event == "summary") | [.end, .counts, .unlisted, [.units[] | .reason]]' "$NETNS_TMP/all.out")" \
    '["done",{"active":3,"configured":3,"units":3},[],[null,null,null]]' "all: the summary's end, counts and reasons"
expect_eq "$(jq -r 'select(.event == "summary") | .units[0].configured' "$NETNS_TMP/all.out" | grep -cE '^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:.]+Z$')" \
    1 "all: the configured time in the summary"
# Each unit's address and gateway went into its reply: the second unit's mask from its line,
# the gateway from --gateway; the third's gateway from its line.
for i in 0 1 2; do
    reply=$(awk 'NR == 1 { print $NF }' "$NETNS_TMP/all$i.replies")
    expect_eq "${reply:480:26}" "0104ffffff000304c0000$([ "$i" = 2 ] && echo 201 || echo 2fe)ff" \
        "all: the mask and router options to ${hw[$i]}"
done

# The third unit never comes.
commission_start missing --units "$NETNS_TMP/units.csv" --mask 255.255.255.0 --gateway 192.0.2.254 \
    --verify-within 20 --timeout 8 --no-address-check
for i in 0 1; do
    peer_bootp "missing$i" --hw "${hw[$i]}" --replies 5 --wait-ms 3000 || check_failed "missing: ${hw[$i]} got no reply"
done
commission_finish missing
commission_lines missing
expect_eq "$CLI_STATUS" 1 "missing: exit status"
expect_eq "$(head -n 1 "$NETNS_TMP/missing.out" | tr -s ' ')" "HARDWARE ADDRESS ADDRESS PROTOCOL CONFIGURED VERIFIED REASON" \
    "missing: the summary's header"
for i in 0 1; do
    [[ $(summary_row missing "${hw[$i]}") =~ ^${hw[$i]^^}\ ${ip[$i]}\ BOOTP\ [0-9]{2}:[0-9]{2}:[0-9]{2}\ active$ ]] ||
        check_failed "missing: the row of ${hw[$i]}: $(summary_row missing "${hw[$i]}")"
done
expect_eq "$(summary_row missing "${hw[2]}")" "${hw[2]^^} ${ip[2]} - no - never asked" "missing: the row of the unit that never came"
expect_eq "$(wc -l <"$NETNS_TMP/missing.out")" 5 "missing: the summary's lines"
expect_eq "$(tail -n 1 "$NETNS_TMP/missing.out")" "Ended at the time limit: 2 of 3 configured, 2 active." "missing: the end line"
grep -qx "${hw[1]^^} at ${ip[1]} is active" "$NETNS_TMP/missing.lines" ||
    check_failed "missing: no line saying ${hw[1]} is active: $(cat "$NETNS_TMP/missing.err")"

# Ctrl+C while one unit is served and two are missing, sent to the run itself: timeout, told
# instead, passes it on to the run and again to its process group, and a second SIGINT still
# pending when the loop gives its signals back ends the run by the signal, before the audit.
commission_start interrupted --units "$NETNS_TMP/units.csv" --mask 255.255.255.0 --gateway 192.0.2.254 --verify none \
    --no-address-check
peer_bootp interrupted0 --hw "${hw[0]}" --replies 5 --wait-ms 3000 || check_failed "interrupted: ${hw[0]} got no reply"
netns_await_text "$NETNS_TMP/interrupted.err" "configured with" 10 || check_failed "interrupted: ${hw[0]} was not configured"
commission_signal INT
commission_finish interrupted
expect_eq "$CLI_STATUS" 130 "interrupted: exit status"
[[ $(summary_row interrupted "${hw[0]}") =~ ^${hw[0]^^}\ ${ip[0]}\ BOOTP\ [0-9:]{8}\ -$ ]] ||
    check_failed "interrupted: the row of ${hw[0]}: $(summary_row interrupted "${hw[0]}")"
expect_eq "$(summary_row interrupted "${hw[1]}")" "${hw[1]^^} ${ip[1]} - no - never asked" "interrupted: the row of ${hw[1]}"
expect_eq "$(tail -n 1 "$NETNS_TMP/interrupted.out")" "Interrupted: 1 of 3 configured." "interrupted: the end line"

# From 198.18.1.0: 198.18.0.0 is the subnet's network address, and 198.18.0.1 its router.
awk 'BEGIN { for (i = 0; i < 10000; i++) printf "02:00:00:00:%02X:%02X,198.18.%d.%d\n", i / 256, i % 256, i / 256 + 1, i % 256 }' \
    >"$NETNS_TMP/many.csv"
netns_start 60 "$NETNS_ADMIN" sh -c '"$0" commission --units "$1" --mask 255.254.0.0 --gateway 198.18.0.1 \
    --verify none --timeout 1 | { sleep 3; cat; } >"$2"' "$WRENSET_CLI" "$NETNS_TMP/many.csv" "$NETNS_TMP/many.out"
netns_wait "$NETNS_PID" 60 || check_failed "many: the run or its reader failed"
expect_eq "$(wc -l <"$NETNS_TMP/many.out")" 10002 "many: the summary's lines, read late"
expect_eq "$(tail -n 2 "$NETNS_TMP/many.out" | head -n 1 | tr -s ' ')" "02:00:00:00:27:0F 198.18.40.15 - no - never asked" "many: the last row"

finish
