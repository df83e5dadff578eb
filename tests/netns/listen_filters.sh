#!/usr/bin/env bash
# wrenset-cli listen's filters with real clients as the units: --unique prints each hardware
# address once and, with --json, its count at the end; --units marks each request listed (with
# the unit's name and address) or unlisted, and a faulty file is refused as commission refuses
# it; and listen ends at once, status 0, when the reader of its standard output goes away, both
# when the next line finds no reader and when no further line comes (`| head -n 1`).
set -u
source "$(dirname "$0")/listen_lib.sh" "$@"
source "$(dirname "$0")/dhcp_client_units.sh"

netns_require busybox jq

LISTED_HW=02:00:00:00:5e:21
UNLISTED_HW=02:00:00:00:5e:22
UNITS="$NETNS_TMP/units.csv"
printf 'hw,ip,mask,gateway,name\n%s,192.0.2.10,255.255.255.0,192.0.2.1,door\n02:00:00:00:5e:23,192.0.2.11,255.255.255.0,192.0.2.1,\n' \
    "$LISTED_HW" >"$UNITS"

# Each client asks for `seconds`, long enough to retry at least once, one after the other.
run_clients() {
    local form=$1 seconds=$2 hw
    for hw in "$LISTED_HW" "$UNLISTED_HW"; do
        client_unit_start udhcpc "$hw" 30
        netns_await_text "$NETNS_TMP/$form.out" "${hw^^}" 15 ||
            check_failed "$form: listen never heard udhcpc as $hw"
        sleep "$seconds"
        netns_stop "$CLIENT_PID"
    done
}

# --unique --units --json: one line per address, marked; the counts at the end.
listen_start json --unique --units "$UNITS" --json
run_clients json 7
listen_interrupt json
expect_eq "$CLI_STATUS" 0 "json: exit status after Ctrl+C"
expect_eq "$(jq -c 'select(.hw) | [.hw, .listed, .unit_name, .unit_ip]' "$NETNS_TMP/json.out" | tr '\n' ' ')" \
    "[\"${LISTED_HW^^}\",true,\"door\",\"192.0.2.10\"] [\"${UNLISTED_HW^^}\",false,null,null] " \
    "json: one marked line per hardware address"
expect_eq "$(tail -n 1 "$NETNS_TMP/json.out" | jq -c '[.unique[] | [.hw, .count >= 2]]')" \
    "[[\"${LISTED_HW^^}\",true],[\"${UNLISTED_HW^^}\",true]]" \
    "json: the closing counts, first heard first, each of the retried requests"

# The same in words.
listen_start human --unique --units "$UNITS"
run_clients human 4
listen_interrupt human
expect_eq "$CLI_STATUS" 0 "human: exit status after Ctrl+C"
expect_eq "$(grep -c " ${LISTED_HW^^} DHCPDISCOVER .* listed \"door\" 192.0.2.10$" "$NETNS_TMP/human.out")" 1 \
    "human: the listed unit's one line, with its name and address"
expect_eq "$(grep -c " ${UNLISTED_HW^^} DHCPDISCOVER .* unlisted$" "$NETNS_TMP/human.out")" 1 \
    "human: the unlisted address's one line"

# A faulty units file: the reader's message, status 2, and no listening.
printf '%s,192.0.2.300\n' "$LISTED_HW" >"$NETNS_TMP/bad.csv"
listen_run bad --units "$NETNS_TMP/bad.csv"
expect_eq "$CLI_STATUS" 2 "faulty file: exit status"
grep -q "^$NETNS_TMP/bad.csv:1: " "$NETNS_TMP/bad.err" || check_failed "faulty file: no fault message: $(cat "$NETNS_TMP/bad.err")"
grep -q "Listening" "$NETNS_TMP/bad.err" && check_failed "faulty file: listen started anyway"

# The reader going away, a second after head has its lines (the group holds the pipe open until
# then). With --unique and one client, no second line is ever written, so only the watch on the
# pipe can end listen; without --unique, the next line that finds no reader may do it too.
for lines in "--unique 1" "plain 2"; do
    read -r option count <<<"$lines"
    [ "$option" = --unique ] || option=
    name=head$count
    client_unit_start udhcpc "$UNLISTED_HW" 40
    started=$SECONDS
    netns_start 30 "$NETNS_ADMIN" bash -c \
        '"$1" listen $2 | { head -n "$3" >"$4"; sleep 1; }; echo "${PIPESTATUS[0]}" >"$4.status"' \
        _ "$WRENSET_CLI" "$option" "$count" "$NETNS_TMP/$name.out"
    pipeline=$NETNS_PID
    netns_wait "$pipeline" 20 || true
    expect_eq "$(cat "$NETNS_TMP/$name.out.status" 2>/dev/null)" 0 "| head -n $count: listen's exit status"
    expect_eq "$(grep -c " ${UNLISTED_HW^^} DHCPDISCOVER " "$NETNS_TMP/$name.out")" "$count" \
        "| head -n $count: the lines head took"
    [ $((SECONDS - started)) -le 15 ] || check_failed "| head -n $count: listen took $((SECONDS - started)) s to end"
    netns_stop "$CLIENT_PID"
done

finish
