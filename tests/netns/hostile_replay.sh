#!/usr/bin/env bash
# A listed unit's request replayed a thousand times as fast as the link takes it, BOOTP and then
# DHCPDISCOVER: the replies counted on the wire stay within the unit's rate (a BOOTP burst of
# five at most once a second, four DHCP replies a second), and "configured" is said once.
set -u
source "$(dirname "$0")/commission_lib.sh" "$@"

hw=02:00:00:00:00:61
ip=192.0.2.61
# A second unit that never asks keeps the run going while the replay lasts.
printf '%s,%s\n02:00:00:00:00:62,192.0.2.62\n' "$hw" "$ip" >"$NETNS_TMP/units.csv"
commission_start replay --units "$NETNS_TMP/units.csv" --mask 255.255.255.0 --gateway 192.0.2.1 --verify none \
    --timeout 12

# replay NAME ARG...: 1000 requests of the unit back to back; the replies that arrive within
# 2 s of the last are counted, and so is the time the replay took.
replay() {
    local name=$1 started ended
    shift
    started=$(date +%s%N)
    peer_bootp "$name" --hw "$hw" --count 1000 --wait-ms 2000 "$@"
    ended=$(date +%s%N)
    REPLIES=$(grep -c '^reply ' "$NETNS_TMP/$name.replies")
    SECONDS_TAKEN=$(((ended - started + 999999999) / 1000000000))
}

replay bootp
# Five a burst, at most one burst a second of the replay and the wait after it.
[ "$REPLIES" -ge 5 ] && [ "$REPLIES" -le $((5 * (SECONDS_TAKEN + 1))) ] ||
    check_failed "BOOTP: $REPLIES replies to 1000 requests in $SECONDS_TAKEN s"
replay dhcp --options 350101ff
[ "$REPLIES" -ge 1 ] && [ "$REPLIES" -le $((4 * (SECONDS_TAKEN + 1))) ] ||
    check_failed "DHCPDISCOVER: $REPLIES replies to 1000 requests in $SECONDS_TAKEN s"

commission_finish replay
commission_lines replay
expect_eq "$CLI_STATUS" 1 "exit status (the second unit never asked)"
expect_eq "$(grep -c "^${hw^^} configured with $ip (BOOTP)$" "$NETNS_TMP/replay.lines")" 1 "configured, said once"
expect_eq "$(grep -c "^Replied to the BOOTP request of ${hw^^} " "$NETNS_TMP/replay.lines")" 1 "the reply, told of once"
expect_eq "$(grep -c "${hw^^}" "$NETNS_TMP/replay.lines")" 2 "no other line of the unit within the minute"

finish
