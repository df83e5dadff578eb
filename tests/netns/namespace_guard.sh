#!/bin/bash
# The network rule's guard: the test peers refuse to run in the initial network namespace, with
# their message and exit status 4, before they send anything; netns_start refuses a namespace
# that does not exist or that is the initial one, and starts nothing.
#     namespace_guard.sh PEER ANSWERER
# The checks run as process 1 of fresh PID, mount and network namespaces: there, to the guard,
# the throwaway network namespace is the initial one, and whatever a broken guard let through
# would go out of its veth pair and nowhere else. Its UDP counters show whether it did.
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/netns.sh"
source "$here/checks.sh"
peer=$1
answerer=$2

if [ -z "${GUARD_INSIDE:-}" ]; then
    netns_require unshare stat
    GUARD_INSIDE=1 exec unshare --net --pid --fork --mount --mount-proc --propagation private \
        bash "$0" "$@"
fi

[ "$$" -eq 1 ] || netns_fail "not process 1 of a PID namespace of its own"
# No IPv6 here: the kernel's own neighbour and listener reports on a new link would count as
# frames that a peer sent.
sysctl -qw net.ipv6.conf.all.disable_ipv6=1 net.ipv6.conf.default.disable_ipv6=1
ip link set lo up
ip link add guard0 type veth peer name guard1 || netns_fail "cannot add a veth pair"
ip addr add 192.0.2.1/24 dev guard0
ip link set guard0 up
ip link set guard1 up
work=$(mktemp -d /tmp/wrenset-guard.XXXXXX)
mkdir -p /run/netns
mount -t tmpfs tmpfs /run/netns || netns_fail "cannot mount a private /run/netns"
trap 'umount /run/netns 2>/dev/null; rm -rf "$work"' EXIT

# This namespace's count of UDP datagrams sent, and of frames sent out of guard0.
udp_sent() {
    awk '/^Udp:/ { if (seen) { for (i = 1; i <= NF; i++) if (name[i] == "OutDatagrams") print $i; exit }
                   seen = 1; for (i = 1; i <= NF; i++) name[i] = $i }' /proc/net/snmp
}
frames_sent() {
    awk '{ sub(/^ +/, ""); split($0, field, /[: ]+/); if (field[1] == "guard0") print field[11] }' /proc/net/dev
}

# The counters see a datagram that does go out.
udp_before=$(udp_sent)
frames_before=$(frames_sent)
[ -n "$udp_before" ] && [ -n "$frames_before" ] || netns_fail "cannot read the namespace's counters"
echo sent >/dev/udp/192.0.2.2/9 || netns_fail "cannot send the counters' test datagram"
[ "$(udp_sent)" -gt "$udp_before" ] && [ "$(frames_sent)" -gt "$frames_before" ] ||
    netns_fail "the counters missed a datagram sent out of guard0"

refusal="refusing to run: it is in the initial network namespace"

# The peers, each asked to send: name | program and arguments.
while IFS='|' read -r name arguments; do
    eval "set -- $arguments"
    udp_before=$(udp_sent)
    frames_before=$(frames_sent)
    status=0
    timeout 10 "$@" >"$work/out" 2>"$work/err" || status=$?
    expect_eq "$status" 4 "$name: exit status"
    expect_file "$work/out" "" "$name: standard output"
    grep -qF "$(basename "$1"): $refusal" "$work/err" ||
        check_failed "$name: no refusal on standard error: $(cat "$work/err")"
    expect_eq "$(udp_sent)" "$udp_before" "$name: UDP datagrams sent"
    expect_eq "$(frames_sent)" "$frames_before" "$name: frames sent out of the veth"
done <<ROWS
bootp|"$peer" bootp --device guard0 --count 3
flood|"$peer" flood --device guard0 --hw 02:00:00:00:00:01 --count 10
hold|"$peer" hold --port 67 --seconds 1
no-mode|"$peer"
answerer|"$answerer" --device guard0 --error-response --lifetime-ms 1000
ROWS

# One namespace further in, the guard lets the peer run: here it stops at its usage error.
status=0
unshare --net -- "$peer" >/dev/null 2>"$work/err" || status=$?
expect_eq "$status" 2 "the peer in a namespace of its own: exit status (its usage error)"

# netns_start: name | namespace | the reason in its refusal. Each runs in a subshell, since a
# refusal ends the script that calls it.
ip netns attach wrenset-guard-initial 1 || netns_fail "cannot name the initial namespace"
ip netns add wrenset-guard-test || netns_fail "cannot add a namespace"
while IFS='|' read -r name namespace reason; do
    rm -f "$work/started"
    status=0
    (netns_start 5 "$namespace" touch "$work/started" && netns_wait "$NETNS_PID" 5) 2>"$work/err" || status=$?
    if [ -z "$reason" ]; then
        expect_eq "$status" 0 "$name: netns_start's status"
        [ -e "$work/started" ] || check_failed "$name: the command never ran"
    else
        expect_eq "$status" 1 "$name: netns_start's status"
        [ ! -e "$work/started" ] || check_failed "$name: the command ran"
        grep -qF "refusing to start anything in network namespace '$namespace': $reason" "$work/err" ||
            check_failed "$name: no refusal on standard error: $(cat "$work/err")"
    fi
done <<'ROWS'
initial|wrenset-guard-initial|it is the initial one
missing|wrenset-guard-missing|there is no such namespace
empty||there is no such namespace
a-test-namespace|wrenset-guard-test|
ROWS
ip netns delete wrenset-guard-test
ip netns delete wrenset-guard-initial

finish
