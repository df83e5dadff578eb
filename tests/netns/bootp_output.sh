#!/usr/bin/env bash
# Output never holds up the exchange: with standard error on a pipe that is full and never read,
# and with standard output and error on a pipe whose reader goes away (`2>&1 | head -n 2`), every
# line that cannot be written is dropped and the unit is still answered, with exit status 0.
set -u
source "$(dirname "$0")/bootp_lib.sh" "$@"

configure=(--ip "$UNIT_IP" --mask "$UNIT_MASK" --gateway "$UNIT_GW" --hw "$UNIT_HW")
other_unit=0a:1b:2c:3d:4e:50

# A pipe nobody reads, filled before wrenset-cli starts: this shell holds it open for reading
# and writing, so it stays full for the whole run.
fifo="$NETNS_TMP/stderr.fifo"
mkfifo "$fifo"
exec 7<>"$fifo"
dd if=/dev/zero of="$fifo" bs=4096 count=1024 oflag=nonblock status=none 2>/dev/null || true
netns_start 60 "$NETNS_ADMIN" env LD_PRELOAD="$WRENSET_FD_AUDIT_LIB" WRENSET_FD_AUDIT="$AUDIT_DIR/full-pipe" \
    "$WRENSET_CLI" configure "${configure[@]}" >"$NETNS_TMP/full-pipe.out" 2>"$fifo"
CLI_PID=$NETNS_PID
# 100 other requests, paced like the exchange's pause, then the unit's in attempt 101.
peer full-pipe --hw "$other_unit" --count 100 --pause-ms 100 --wait-ms 0
peer full-pipe --hw "$UNIT_HW" --xid 5eed5eed --wait-ms 2000
cli_finish full-pipe
expect_eq "$CLI_STATUS" 0 "standard error on a full pipe: exit status"
expect_file "$NETNS_TMP/full-pipe.replies" \
    "$(expected_replies 5 "$NETNS_ADMIN_ADDRESS" "$NETNS_UNIT_IF" \
        "$(expected_reply 5eed5eed "$UNIT_HW" "$UNIT_IP" "$UNIT_MASK" "$UNIT_GW")")"$'\n' \
    "standard error on a full pipe: replies"
exec 7>&-

# head ends after two lines; wrenset-cli's next lines meet a pipe without a reader.
(
    ip netns exec "$NETNS_ADMIN" timeout 60 env LD_PRELOAD="$WRENSET_FD_AUDIT_LIB" \
        WRENSET_FD_AUDIT="$AUDIT_DIR/head" "$WRENSET_CLI" configure "${configure[@]}" 2>&1 |
        head -n 2 >"$NETNS_TMP/head.lines"
    echo "${PIPESTATUS[0]}" >"$NETNS_TMP/head.status"
) &
NETNS_PIDS+=("$!")
pipeline=$!
# Once port 67 is bound, another unit's request makes the second line, after which head is gone.
for _ in $(seq 100); do
    [ -z "$(ip netns exec "$NETNS_ADMIN" ss -Hulnp 'sport = :67')" ] || break
    sleep 0.1
done
peer head-other --hw "$other_unit" --wait-ms 0
for _ in $(seq 100); do
    [ "$(wc -l <"$NETNS_TMP/head.lines")" -lt 2 ] || break
    sleep 0.1
done
expect_eq "$(wc -l <"$NETNS_TMP/head.lines")" 2 "| head -n 2: lines head printed"
peer head --hw "$UNIT_HW" --xid 4ead4ead --wait-ms 2000
netns_wait "$pipeline" 30 || true
expect_eq "$(cat "$NETNS_TMP/head.status" 2>/dev/null)" 0 "| head -n 2: exit status (141 would be SIGPIPE)"
expect_file "$NETNS_TMP/head.replies" \
    "$(expected_replies 5 "$NETNS_ADMIN_ADDRESS" "$NETNS_UNIT_IF" \
        "$(expected_reply 4ead4ead "$UNIT_HW" "$UNIT_IP" "$UNIT_MASK" "$UNIT_GW")")"$'\n' "| head -n 2: replies"

finish
