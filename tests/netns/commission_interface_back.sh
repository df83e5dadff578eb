#!/usr/bin/env bash
# wrenset-cli commission --interface, its link deleted while it serves and made again under the
# same name: the going and the coming back are told (as lines, or with --json as the events
# interface_gone and interface_back), and a unit that asks on the new link is configured; the
# summary follows and the exit status is 0.
set -u
source "$(dirname "$0")/commission_lib.sh" "$@"
netns_require jq

hw=02:00:00:00:00:31
ip=192.0.2.31
# mode | extra option | text that tells of the going | of the coming back
while IFS='|' read -r mode option gone back; do
    # shellcheck disable=SC2086
    commission_start "$mode" --hw "$hw" --ip "$ip" --mask 255.255.255.0 --gateway 192.0.2.1 --verify none \
        --interface "$NETNS_ADMIN_IF" --timeout 30 $option
    output="$NETNS_TMP/$mode.err"
    [ -z "$option" ] || output="$NETNS_TMP/$mode.out"
    netns_replug_admin "$output" "$gone" "$back"
    peer_bootp "$mode" --hw "$hw" --replies 5 --wait-ms 3000 || check_failed "$mode: the unit got no reply"
    commission_finish "$mode"
    commission_lines "$mode"
    expect_eq "$CLI_STATUS" 0 "$mode: exit status"
    case $mode in
        lines)
            expect_file "$NETNS_TMP/lines.lines" "Serving 1 unit on UDP port 67, interface $NETNS_ADMIN_IF
interface $NETNS_ADMIN_IF went away; waiting for it to come back
interface $NETNS_ADMIN_IF is back; listening on it again
Replied to the BOOTP request of ${hw^^} on $NETNS_ADMIN_IF with $ip: 5 of 5 sends went out
${hw^^} configured with $ip (BOOTP)
" "lines: the event lines"
            [[ $(summary_row lines "$hw") =~ ^${hw^^}\ $ip\ BOOTP\  ]] || check_failed "lines: the summary row: $(cat "$NETNS_TMP/lines.out")"
            ;;
        json)
            expect_eq "$(jq -r 'select(.event != "summary" and .event != "progress") | [.event, .interface] | join(" ")' "$NETNS_TMP/json.out" |
                grep -v '^no_address ')" \
                "interface_gone $NETNS_ADMIN_IF
interface_back $NETNS_ADMIN_IF
replied $NETNS_ADMIN_IF
configured " "json: the events"
            expect_eq "$(jq -r 'select(.event == "interface_back") | .time | test("^[0-9]{4}-")' "$NETNS_TMP/json.out")" \
                true "json: the time of interface_back"
            expect_eq "$(jq -c 'select(.event == "summary") | .units[0] | [.hw, .configured != null]' "$NETNS_TMP/json.out")" \
                "[\"${hw^^}\",true]" "json: the summary"
            ;;
    esac
done <<'ROWS'
lines||went away|is back
json|--json|"interface_gone"|"interface_back"
ROWS

finish
