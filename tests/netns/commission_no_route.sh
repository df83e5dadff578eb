#!/usr/bin/env bash
# A unit that this host has no route to: ISC dhclient behind a relay (ISC dhcrelay) takes its
# address over DHCP, but the admin side routes only to the relay itself, not to the unit's subnet
# behind it, so the probe cannot be sent (ENETUNREACH). commission says so at once, naming the
# address it has no route to, and ends without waiting out --verify-within; the summary's reason
# is no_route, in JSON and in the text summary's reason column.
set -u
source "$(dirname "$0")/commission_lib.sh" "$@" relay
source "$(dirname "$0")/dhclient_unit.sh"
netns_require dhcrelay dhclient unshare jq

relay_address=198.51.100.1 ip=198.51.100.50 mask=255.255.255.128
ip -n "$NETNS_ADMIN" route del default
ip -n "$NETNS_ADMIN" route add "$relay_address/32" via 192.0.2.2 dev "$NETNS_ADMIN_IF"
netns_start 90 "$NETNS_RELAY" dhcrelay -4 -d -id "$NETNS_RELAY_UNIT_IF" -iu "$NETNS_RELAY_SERVER_IF" \
    -pf "$NETNS_TMP/dhcrelay.pid" "$NETNS_ADMIN_ADDRESS" >"$NETNS_TMP/dhcrelay.out" 2>&1
netns_await_text "$NETNS_TMP/dhcrelay.out" "Sending on   LPF/$NETNS_RELAY_UNIT_IF" 10 ||
    netns_fail "dhcrelay never started: $(cat "$NETNS_TMP/dhcrelay.out")"

verify_within=40
for run in json lines; do
    json=()
    [ "$run" = json ] && json=(--json)
    rm -f "$NETNS_TMP/dhclient/dhclient.leases"
    commission_start "$run" --hw "$NETNS_UNIT_MAC" --ip "$ip" --mask "$mask" --gateway "$relay_address" \
        --verify-within "$verify_within" --timeout 80 "${json[@]}"
    dhclient_unit_start 30
    dhclient_unit_await_bound 20 || check_failed "$run: dhclient took no lease: $(cat "$NETNS_TMP/dhclient/dhclient.out")"
    bound_at=$(date +%s)
    commission_finish "$run"
    commission_lines "$run"
    # The first probe goes 2 s after the unit was configured; waiting out the window would take 40.
    expect_eq "$(( $(date +%s) - bound_at <= 6 ))" 1 "$run: commission ended within 6 s of the unit's lease"
    expect_eq "$CLI_STATUS" 1 "$run: exit status"
    netns_stop "$DHCLIENT_PID"
done

expect_eq "$(jq -c 'select(.event == "not_active") | [.hw, .ip, .reason]' "$NETNS_TMP/json.out")" \
    "[\"${NETNS_UNIT_MAC^^}\",\"$ip\",\"no_route\"]" "json: the event, at once"
expect_eq "$(jq -c 'select(.event == "summary") | [.units[] | [.hw, .protocol, .verified, .reason]]' "$NETNS_TMP/json.out")" \
    "[[\"${NETNS_UNIT_MAC^^}\",\"DHCP\",\"not_active\",{\"address\":\"$ip\",\"code\":\"no_route\"}]]" \
    "json: the unit's reason"
expect_eq "$(jq -c 'select(.event == "summary") | [.end, .counts]' "$NETNS_TMP/json.out")" \
    '["done",{"active":0,"configured":1,"units":1}]' "json: the end and the counts"

grep -qE "^${NETNS_UNIT_MAC^^} at $ip is not active: this host has no route to $ip \(WSAENETUNREACH" \
    "$NETNS_TMP/lines.lines" || check_failed "lines: no line naming the missing route: $(cat "$NETNS_TMP/lines.err")"
expect_eq "$(summary_row lines "$NETNS_UNIT_MAC" | sed -E 's/ [0-9]{2}:[0-9]{2}:[0-9]{2} / TIME /')" \
    "${NETNS_UNIT_MAC^^} $ip DHCP TIME not active no route to $ip from this host" "lines: the unit's row"

finish
