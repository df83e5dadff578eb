# listen_lib.sh: what the namespace tests of wrenset-cli listen share. Source it with the script's
# arguments, as bootp_lib.sh (whose peer, checks and namespace pair it brings):
#     source listen_lib.sh CLI PEER FD_AUDIT
#
#   listen_start NAME ARGS...
#       Starts `wrenset-cli listen ARGS` in the admin namespace with the descriptor audit
#       preloaded, ended after 120 s at the latest, and returns once it listens. Output goes to
#       $NETNS_TMP/NAME.out and NAME.err; sets LISTEN_PID.
#   listen_run NAME ARGS...
#       The same for a run that ends by itself, waited for with listen_finish.
#   listen_finish NAME
#       Waits for the run to end by itself (cli_wait); sets CLI_STATUS.
#   listen_interrupt NAME
#       Ctrl+C: SIGINT to the run, then listen_finish.
source "$(dirname "${BASH_SOURCE[0]}")/bootp_lib.sh" "$@"

listen_launch() {
    local name=$1
    shift
    netns_start 120 "$NETNS_ADMIN" env LD_PRELOAD="$WRENSET_FD_AUDIT_LIB" WRENSET_FD_AUDIT="$AUDIT_DIR/$name" \
        "$WRENSET_CLI" listen "$@" >"$NETNS_TMP/$name.out" 2>"$NETNS_TMP/$name.err"
    LISTEN_PID=$NETNS_PID
}

listen_run() {
    listen_launch "$@"
    listen_finish "$1"
}

listen_start() {
    local name=$1
    listen_launch "$@"
    if ! netns_await_text "$NETNS_TMP/$name.err" "Listening on UDP port 67" 10; then
        cat "$NETNS_TMP/$name.err" >&2
        netns_fail "$name: wrenset-cli listen never started listening"
    fi
}

listen_finish() {
    cli_wait "$1" "$LISTEN_PID" "$AUDIT_DIR/$1"
}

listen_interrupt() {
    kill -INT "$LISTEN_PID"
    listen_finish "$1"
}
