#!/usr/bin/env bash
# Why each unit did not end configured and active, from real peers: a unit that is up without an
# SNMP agent (its kernel answers the probe with ICMP port unreachable) is no_agent; one whose
# address nobody holds is no_answer; one whose snmpd answers another community (and drops the
# probe) but whose kernel answers ARP is no_snmp_answer, and its not_active event says so; a listed address whose label was misread (:80 listed, :08
# asks three times on one link) is similar_hw_heard naming the address heard, how often and
# where, which the unlisted list counts, and the address's heard line and event name the listed
# unit; a unit
# that never asks is never_asked. The text summary says the same in its reason column and ends
# with the time limit's line. --report writes the same as CSV over an older report, the misread
# address in a row of its own as an unlisted device. Ctrl+C pressed again and again ends the run
# at the first; the others wait until the summary and the report are written.
set -u
source "$(dirname "$0")/commission_lib.sh" "$@"
source "$(dirname "$0")/snmpd_unit.sh"
netns_require snmpd ss jq

agentless_hw=02:00:00:00:00:51 agentless_ip=192.0.2.51
silent_hw=02:00:00:00:00:52 silent_ip=192.0.2.52
listed_hw=02:00:00:00:00:80 misread_hw=02:00:00:00:00:08 listed_ip=192.0.2.53
never_hw=02:00:00:00:00:54 never_ip=192.0.2.54
community_hw=02:00:00:00:00:55 community_ip=192.0.2.55
printf '%s,%s\n' "$agentless_hw" "$agentless_ip" "$silent_hw" "$silent_ip" "$listed_hw" "$listed_ip" \
    "$never_hw" "$never_ip" "$community_hw" "$community_ip" >"$NETNS_TMP/units.csv"

# The agentless unit holds its address from the start, so it is served on request only without
# the address check.
netns_unit_device "$agentless_hw" "$agentless_ip/24"
netns_unit_device "$community_hw" "$community_ip/24"
snmpd_unit_start 60 "$community_ip" not-public || netns_fail "snmpd for $community_ip did not start"
echo "an older report" >"$NETNS_TMP/report.csv"
chmod a+w "$NETNS_TMP" "$NETNS_TMP/report.csv"
for run in json lines; do
    # Each run meets a table that knows nothing of the units: an entry the run before left stale
    # is confirmed again only after the kernel's 5 s delay, past this run's short window, so the
    # look at the window's end would wait for it beyond the time limit.
    ip netns exec "$NETNS_ADMIN" ip neigh flush dev "$NETNS_ADMIN_IF"
    json=()
    [ "$run" = json ] && json=(--json)
    [ "$run" = lines ] && json=(--report "$NETNS_TMP/report.csv")
    commission_start "$run" --units "$NETNS_TMP/units.csv" --mask 255.255.255.0 --gateway 192.0.2.1 \
        --verify-within 5 --timeout 9 --no-address-check "${json[@]}"
    peer_bootp "$run-agentless" --hw "$agentless_hw" --replies 5 --wait-ms 3000 ||
        check_failed "$run: $agentless_hw got no reply"
    peer_bootp "$run-silent" --hw "$silent_hw" --replies 5 --wait-ms 3000 || check_failed "$run: $silent_hw got no reply"
    peer_bootp "$run-community" --hw "$community_hw" --replies 5 --wait-ms 3000 ||
        check_failed "$run: $community_hw got no reply"
    peer_bootp "$run-misread" --hw "$misread_hw" --count 3 --pause-ms 10 --wait-ms 1000
    commission_finish "$run"
    expect_eq "$CLI_STATUS" 1 "$run: exit status"
done

expect_eq "$(jq -c 'select(.event == "summary") | [.units[] | [.hw, .protocol, .verified, .reason]]' "$NETNS_TMP/json.out")" \
    "[[\"${agentless_hw^^}\",\"BOOTP\",\"not_active\",{\"code\":\"no_agent\"}],\
[\"${silent_hw^^}\",\"BOOTP\",\"not_active\",{\"code\":\"no_answer\"}],\
[\"${listed_hw^^}\",null,null,{\"code\":\"similar_hw_heard\",\"heard_count\":3,\"heard_hw\":\"${misread_hw^^}\",\
\"heard_interface\":\"$NETNS_ADMIN_IF\"}],\
[\"${never_hw^^}\",null,null,{\"code\":\"never_asked\"}],\
[\"${community_hw^^}\",\"BOOTP\",\"not_active\",{\"code\":\"no_snmp_answer\"}]]" "json: the units' reasons"
expect_eq "$(jq -c 'select(.event == "not_active") | [.hw, .reason]' "$NETNS_TMP/json.out" | sort)" \
    "[\"${agentless_hw^^}\",\"no_agent\"]
[\"${silent_hw^^}\",\"no_answer\"]
[\"${community_hw^^}\",\"no_snmp_answer\"]" "json: each not_active event's reason"
expect_eq "$(jq -c 'select(.event == "summary") | [.end, .counts, [.unlisted[] | [.hw, .kinds, .count >= 1, .interface]]]' \
    "$NETNS_TMP/json.out")" \
    "[\"timeout\",{\"active\":0,\"configured\":3,\"units\":5},[[\"${misread_hw^^}\",[\"BOOTP\"],true,\"$NETNS_ADMIN_IF\"]]]" \
    "json: the end, the counts and the unlisted unit"

expect_eq "$(summary_row lines "$agentless_hw" | sed -E 's/ [0-9]{2}:[0-9]{2}:[0-9]{2} / TIME /')" \
    "${agentless_hw^^} $agentless_ip BOOTP TIME not active up, but no SNMP agent (port unreachable)" "lines: the agentless row"
expect_eq "$(summary_row lines "$silent_hw" | sed -E 's/ [0-9]{2}:[0-9]{2}:[0-9]{2} / TIME /')" \
    "${silent_hw^^} $silent_ip BOOTP TIME not active no answer to the probe" "lines: the silent row"
expect_eq "$(summary_row lines "$listed_hw")" \
    "${listed_hw^^} $listed_ip - no - never asked; ${misread_hw^^} was heard asking 3 times on $NETNS_ADMIN_IF (a misread label?)" \
    "lines: the misread row"
expect_eq "$(summary_row lines "$never_hw")" "${never_hw^^} $never_ip - no - never asked" "lines: the row that never came"
expect_eq "$(summary_row lines "$community_hw" | sed -E 's/ [0-9]{2}:[0-9]{2}:[0-9]{2} / TIME /')" \
    "${community_hw^^} $community_ip BOOTP TIME not active answers at its address, but not to SNMP: a wrong community, \
or an agent that drops the request" "lines: the row of the other community"
expect_eq "$(grep -cF "${community_hw^^} at $community_ip is not active: answers at its address, but not to SNMP: \
a wrong community, or an agent that drops the request" "$NETNS_TMP/lines.err")" 1 "lines: the other community's not active line"
expect_eq "$(tail -n 1 "$NETNS_TMP/lines.out")" "Ended at the time limit: 3 of 5 configured, 0 active." "lines: the end line"
# The misread address's own line and event name the listed unit it was likely meant to be.
expect_eq "$(grep -cF "Heard BOOTP request from ${misread_hw^^} on $NETNS_ADMIN_IF: not in the list; the unit at \
$listed_ip is listed as ${listed_hw^^} (a misread label?)" "$NETNS_TMP/lines.err")" 1 "lines: the misread address's heard line"
expect_eq "$(jq -c 'select(.event == "heard") | [.hw, .near_listed]' "$NETNS_TMP/json.out")" \
    "[\"${misread_hw^^}\",{\"hw\":\"${listed_hw^^}\",\"ip\":\"$listed_ip\"}]" "json: the misread address's heard event"


# Read back: a header row, a row per unit and one for the misread address, an unlisted device,
# CRLF-ended, its time of day made a placeholder.
expect_eq "$(tr -d '\r' <"$NETNS_TMP/report.csv" | sed -E 's/,[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:.]+Z,/,TIME,/')" \
    "hw,ip,mask,gateway,name,protocol,configured,already_configured,verified,reason,detail
${agentless_hw^^},$agentless_ip,255.255.255.0,192.0.2.1,,BOOTP,TIME,false,not_active,no_agent,
${silent_hw^^},$silent_ip,255.255.255.0,192.0.2.1,,BOOTP,TIME,false,not_active,no_answer,
${listed_hw^^},$listed_ip,255.255.255.0,192.0.2.1,,,,false,,similar_hw_heard,${misread_hw^^} was heard asking 3 times on $NETNS_ADMIN_IF
${never_hw^^},$never_ip,255.255.255.0,192.0.2.1,,,,false,,never_asked,
${community_hw^^},$community_ip,255.255.255.0,192.0.2.1,,BOOTP,TIME,false,not_active,no_snmp_answer,
${misread_hw^^},,,,,,,,,unlisted,heard asking 3 times on $NETNS_ADMIN_IF by BOOTP" "lines: the report"
expect_eq "$(grep -c $'\r$' "$NETNS_TMP/report.csv")" 7 "lines: the report's rows end in CRLF"
expect_eq "$(find "$NETNS_TMP" -name 'report.csv.new-*' | wc -l)" 0 "lines: no partial report left"

commission_start stormed --units "$NETNS_TMP/units.csv" --mask 255.255.255.0 --gateway 192.0.2.1 --verify none \
    --timeout 30 --no-address-check --report "$NETNS_TMP/stormed.csv"
# As fast as they can be sent, for at most 20,000 of them: some come after the run has taken the
# first, while it writes its summary and its report.
/usr/bin/python3 -c '
import os, signal, sys
for _ in range(20000):
    try:
        os.kill(int(sys.argv[1]), signal.SIGINT)
    except ProcessLookupError:
        break
' "$(ps -o pid= --ppid "$CLI_PID" | tr -d ' ')"
commission_finish stormed
expect_eq "$(tail -n 1 "$NETNS_TMP/stormed.out")" "Interrupted: 0 of 5 configured." "Ctrl+C again and again: the end line"
expect_eq "$(tr -d '\r' <"$NETNS_TMP/stormed.csv" | wc -l)" 6 "Ctrl+C again and again: the report's lines"
expect_eq "$(find "$NETNS_TMP" -name 'stormed.csv.new-*' | wc -l)" 0 "Ctrl+C again and again: no partial report left"

finish
