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
