#!/usr/bin/env bash
# Names from outside that are not UTF-8 or that would steer a terminal: the admin link renamed to
# bytes Linux allows in a name (0xFF, a lone 0x9B, U+202E), and a host name of a lone 0x9B and
# U+202E. commission (lines and --json, its interface_gone and interface_back too) and listen
# (lines and --json) run to their end: in lines those bytes are escaped, in JSON the bytes that
# are not UTF-8 become U+FFFD; nothing aborts.
set -u
source "$(dirname "$0")/commission_lib.sh" "$@"
netns_require jq

hw=02:00:00:00:00:41
ip=192.0.2.41
name=$'w\xff\x9b\xe2\x80\xae'
shown='w\xff\x9b\xe2\x80\xae'
in_json=$'w\xef\xbf\xbd\xef\xbf\xbd\xe2\x80\xae'
ip -n "$NETNS_ADMIN" link set "$NETNS_ADMIN_IF" down
ip -n "$NETNS_ADMIN" link set "$NETNS_ADMIN_IF" name "$name" || netns_fail "cannot rename the admin link"
ip -n "$NETNS_ADMIN" link set "$name" up
NETNS_ADMIN_IF=$name

common=(--hw "$hw" --ip "$ip" --mask 255.255.255.0 --gateway 192.0.2.1 --verify none --timeout 30)

# commission, a unit asking on that interface: as lines, and as JSON.
for mode in lines json; do
    option=()
    [ "$mode" = lines ] || option=(--json)
    commission_start "$mode" "${common[@]}" "${option[@]}"
    peer_bootp "$mode" --hw "$hw" --replies 5 --wait-ms 3000 || check_failed "$mode: the unit got no reply"
    commission_finish "$mode"
    commission_lines "$mode"
    expect_eq "$CLI_STATUS" 0 "$mode: exit status"
done
expect_eq "$(grep '^Replied' "$NETNS_TMP/lines.lines")" \
    "Replied to the BOOTP request of ${hw^^} on $shown with $ip: 5 of 5 sends went out" "lines: the reply's line"
expect_eq "$(jq -r 'select(.event == "replied") | .interface' "$NETNS_TMP/json.out")" "$in_json" \
    "json: the interface of the replied event"
expect_eq "$(jq -r '.event' "$NETNS_TMP/json.out" | grep -vx 'no_address\|progress' | tr '\n' ' ')" \
    "replied configured summary " "json: the events"

# commission --interface NAME --json, the link going away and coming back under that name.
commission_start follow "${common[@]}" --interface "$name" --json
netns_replug_admin "$NETNS_TMP/follow.out" '"interface_gone"' '"interface_back"'
peer_bootp follow --hw "$hw" --replies 5 --wait-ms 3000 || check_failed "follow: the unit got no reply"
commission_finish follow
expect_eq "$CLI_STATUS" 0 "follow: exit status"
expect_eq "$(jq -r 'select(.event | startswith("interface_")) | [.event, .interface] | join(" ")' "$NETNS_TMP/follow.out")" \
    "interface_gone $in_json
interface_back $in_json" "follow: the interface events"
grep -qF "Serving 1 unit on UDP port 67, interface $shown" "$NETNS_TMP/follow.err" ||
    check_failed "follow: the serving line: $(cat -v "$NETNS_TMP/follow.err")"

# listen, a request whose host name (option 12) is a lone 0x9B and U+202E before an x.
for mode in listen_lines listen_json; do
    option=()
    [ "$mode" = listen_lines ] || option=(--json)
    netns_start 60 "$NETNS_ADMIN" env LD_PRELOAD="$WRENSET_FD_AUDIT_LIB" WRENSET_FD_AUDIT="$AUDIT_DIR/$mode" \
        "$WRENSET_CLI" listen --count 1 "${option[@]}" >"$NETNS_TMP/$mode.out" 2>"$NETNS_TMP/$mode.err"
    CLI_PID=$NETNS_PID
    netns_await_text "$NETNS_TMP/$mode.err" "Listening on UDP port 67" 10 || netns_fail "$mode: never listened"
    peer_bootp "$mode" --hw "$hw" --options 0c059be280ae78ff --wait-ms 200
    commission_finish "$mode"
    expect_eq "$CLI_STATUS" 0 "$mode: exit status"
done
line=$(cat "$NETNS_TMP/listen_lines.out")
[[ $line == *" $shown ${hw^^} BOOTP "* ]] || check_failed "listen_lines: the interface: $(cat -v <<<"$line")"
[[ $line == *' host "\x9b\xe2\x80\xaex"'* ]] || check_failed "listen_lines: the host name: $(cat -v <<<"$line")"
expect_eq "$(jq -r '[.interface, .hostname] | join(" ")' "$NETNS_TMP/listen_json.out")" \
    "$in_json "$'\xef\xbf\xbd\xe2\x80\xae'x "listen_json: the interface and the host name"

finish
