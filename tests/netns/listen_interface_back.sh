#!/usr/bin/env bash
# wrenset-cli listen --interface, its link deleted while it listens and made again under the same
# name: a line says that the interface went away, another that it is back, and a request that
# arrives on the new link is printed.
set -u
source "$(dirname "$0")/listen_lib.sh" "$@"

listen_start replugged --interface "$NETNS_ADMIN_IF" --count 1
netns_replug_admin "$NETNS_TMP/replugged.err" "went away" "is back"
peer replugged --hw "$UNIT_HW" --xid 0c0c0d0d --wait-ms 0
listen_finish replugged
expect_eq "$CLI_STATUS" 0 "unplugged and plugged back: exit status"
expect_eq "$(grep -c -i -- "$UNIT_HW" "$NETNS_TMP/replugged.out")" 1 "unplugged and plugged back: the request's line"
expect_file "$NETNS_TMP/replugged.err" \
    "Listening on UDP port 67, interface $NETNS_ADMIN_IF; nothing is sent. Ctrl+C ends.
interface $NETNS_ADMIN_IF went away; waiting for it to come back
interface $NETNS_ADMIN_IF is back; listening on it again
" "unplugged and plugged back: standard error"

finish
