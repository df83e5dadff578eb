# commission_lib.sh: what the namespace tests of `wrenset-cli commission` share. Source it with
# the script's arguments:
#     source commission_lib.sh CLI PEER FD_AUDIT [ROUTE]
# It makes the namespace pair (ROUTE goes to netns_setup). Every run goes through
# commission_start, with the descriptor audit preloaded; commission_finish checks that no
# descriptor was left open at exit.
WRENSET_CLI=$1
WRENSET_PEER=$2
WRENSET_FD_AUDIT_LIB=$3
for _file in "$WRENSET_CLI" "$WRENSET_PEER" "$WRENSET_FD_AUDIT_LIB"; do
    [ -f "$_file" ] || { echo "FAIL: no such file '$_file' (arguments: CLI PEER FD_AUDIT [ROUTE])" >&2; exit 1; }
done
source "$(dirname "${BASH_SOURCE[0]}")/netns.sh"
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"

# commission_start NAME ARG...
# Starts `wrenset-cli commission ARG...` in the admin namespace (ended after 90 s at the latest)
# and returns once it serves. Output goes to $NETNS_TMP/NAME.out and NAME.err; sets CLI_PID.
commission_start() {
    local name=$1
    shift
    commission_launch "$name" "$@"
    netns_await_text "$NETNS_TMP/$name.err" "Serving " 10 ||
        netns_fail "$name: commission never started serving: $(cat "$NETNS_TMP/$name.err")"
}

# commission_launch NAME ARG...: the same without waiting (for runs that end before serving).
# With COMMISSION_STDIN set, the run reads that file as its standard input (a background job
# would otherwise get /dev/null).
commission_launch() {
    local name=$1
    shift
    netns_start 90 "$NETNS_ADMIN" sh -c 'exec "$@" <"$0"' "${COMMISSION_STDIN:-/dev/null}" \
        env LD_PRELOAD="$WRENSET_FD_AUDIT_LIB" WRENSET_FD_AUDIT="$AUDIT_DIR/$name" \
        "$WRENSET_CLI" commission "$@" >"$NETNS_TMP/$name.out" 2>"$NETNS_TMP/$name.err"
    CLI_PID=$NETNS_PID
}

# commission_finish NAME: waits for the run; sets CLI_STATUS.
commission_finish() {
    cli_wait "$1" "$CLI_PID" "$AUDIT_DIR/$1"
}

# commission_signal SIGNAL: sends SIGNAL to the run itself. timeout, which runs it, would pass it
# on, but then end the run 5 s later.
commission_signal() {
    local pid
    pid=$(ps -o pid= --ppid "$CLI_PID" | tr -d ' ')
    [ -n "$pid" ] || { check_failed "no run to send SIG$1 to"; return 1; }
    kill -"$1" "$pid"
}

# The local time that starts each line of a run, as an extended regular expression.
LINE_TIME='[0-9]{2}:[0-9]{2}:[0-9]{2} '
# The progress line written every 10 s when standard error is not a terminal, after LINE_TIME.
PROGRESS_LINE='Waiting for [0-9]+ of [0-9]+ units?: [0-9]+ configured(, [0-9]+ active)?'

# commission_lines NAME: the run's standard error as NAME.lines, each line's local time taken
# off and the progress lines left out, for checks of the events alone. A line of the run without
# its time is a failed check: only the program's own errors ("wrenset-cli: ...") and a units
# file's faults ("FILE:LINE: ...") have none.
commission_lines() {
    local err="$NETNS_TMP/$1.err" untimed
    untimed=$(grep -vE "^$LINE_TIME|^wrenset-cli: |^[^ ]+:[0-9]+: " "$err")
    [ -z "$untimed" ] || check_failed "$1: lines without the local time: $untimed"
    sed -E "s/^$LINE_TIME//" "$err" | grep -vxE "$PROGRESS_LINE" >"$NETNS_TMP/$1.lines"
}

# summary_row NAME HW: the summary row of HW (upper case) in the run's standard output, its
# columns joined by single spaces.
summary_row() {
    grep -i "^$2 " "$NETNS_TMP/$1.out" | tr -s ' '
}

# peer_bootp NAME ARG...: the test peer's bootp mode on the unit end until it is done; what it
# captured goes to $NETNS_TMP/NAME.replies.
peer_bootp() {
    local name=$1
    shift
    netns_check "$NETNS_UNIT"
    timeout 60 ip netns exec "$NETNS_UNIT" "$WRENSET_PEER" bootp --device "$NETNS_UNIT_IF" "$@" \
        >"$NETNS_TMP/$name.replies" 2>>"$NETNS_TMP/peer.err"
}

netns_require
netns_setup "${4:-unit}"
AUDIT_DIR=$NETNS_TMP/audit
mkdir -p "$AUDIT_DIR"
