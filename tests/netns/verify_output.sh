#!/bin/bash
# Verify with standard output (or all three standard descriptors) closed at start: the probe's
# socket cannot take descriptor 1, so the verdict is never written into it (the unit would get
# it as a second datagram); the exit status still tells the outcome.
#     verify_output.sh CLI PEER ANSWERER FD_AUDIT
set -u
source "$(dirname "$0")/verify_lib.sh" "$@"

# name | closed | verdict's exit status | answerer arguments ("-": none)
while IFS='|' read -r name closed status arguments; do
    if [ "$arguments" != - ]; then
        # shellcheck disable=SC2086
        answerer_start "$name" $arguments --count 2 --lifetime-ms 6000
    fi
    audit="$NETNS_TMP/$name.fd"
    # The descriptors are closed by the shell that becomes wrenset-cli, after ip and timeout. The
    # audit is preloaded into wrenset-cli alone: in the sanitizer build it cannot load into bash.
    case $closed in
        stdout) close='exec env LD_PRELOAD="$1" WRENSET_FD_AUDIT="$2" "${@:3}" >&-' ;;
        all) close='exec env LD_PRELOAD="$1" WRENSET_FD_AUDIT="$2" "${@:3}" <&- >&- 2>&-' ;;
    esac
    netns_start 30 "$NETNS_ADMIN" bash -c "$close" close "$WRENSET_FD_AUDIT_LIB" "$audit" \
        "$WRENSET_CLI" verify --ip "$UNIT_IP" 2>"$NETNS_TMP/$name.err"
    cli_wait "$name" "$NETNS_PID" "$audit"
    expect_eq "$CLI_STATUS" "$status" "$name: exit status"
    [ "$closed" != stdout ] || expect_file "$NETNS_TMP/$name.err" "" "$name: standard error"
    if [ "$arguments" != - ]; then
        # The answerer would have answered a second datagram too; its lifetime ends first.
        netns_wait "$ANSWERER_PID" 10 || true
        expect_eq "$(grep -c '^request ' "$NETNS_TMP/$name.peer")" 1 "$name: datagrams that reached the unit"
    fi
done <<'ROWS'
active-stdout-closed|stdout|0|--error-response
not-active-stdout-closed|stdout|1|-
active-all-closed|all|0|--error-response
ROWS

finish
