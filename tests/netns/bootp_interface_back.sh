#!/usr/bin/env bash
# With --interface, the admin link is deleted during the wait and made again under the same
# name, as when a USB adapter is unplugged and plugged back: a line says that the interface went
# away, another that it is back, and the unit's request on the new link is answered on it, in
# the same attempt.
set -u
source "$(dirname "$0")/bootp_lib.sh" "$@"

cli_start unplugged --ip "$UNIT_IP" --mask "$UNIT_MASK" --gateway "$UNIT_GW" --hw "$UNIT_HW" \
    --interface "$NETNS_ADMIN_IF"
netns_replug_admin "$NETNS_TMP/unplugged.err" "went away" "is back"
peer unplugged --hw "$UNIT_HW" --xid 0a0a0b0b --wait-ms 2000
cli_finish unplugged
expect_eq "$CLI_STATUS" 0 "unplugged and plugged back: exit status"
expect_file "$NETNS_TMP/unplugged.replies" \
    "$(expected_replies 5 "$NETNS_ADMIN_ADDRESS" "$NETNS_UNIT_IF" \
        "$(expected_reply 0a0a0b0b "$UNIT_HW" "$UNIT_IP" "$UNIT_MASK" "$UNIT_GW")")"$'\n' \
    "unplugged and plugged back: replies"
expect_file "$NETNS_TMP/unplugged.err" \
    "Waiting for the BOOTP request of ${UNIT_HW^^} on UDP port 67, interface $NETNS_ADMIN_IF (attempt 1 of 101)
interface $NETNS_ADMIN_IF went away; waiting for it to come back
interface $NETNS_ADMIN_IF is back; listening on it again
Reply sent to 255.255.255.255 port 68 via $NETNS_ADMIN_IF: 5 of 5 sends went out
" "unplugged and plugged back: standard error"

finish
