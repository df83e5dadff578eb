#!/usr/bin/env bash
# The package's privilege model, on the package unpacked (not installed) and given owners, modes
# and the capability by its own post-install step, in a namespace pair (where ports below 1024
# need cap_net_bind_service):
# - the bind helper alone holds the capability; wrenset-cli and wrenset hold none;
# - the packaged wrenset-cli, run by an unprivileged member of the group wrenset, gets port 67
#   from the helper and answers the test peer's request, leaving no descriptor open;
# - a non-member cannot run the helper and gets "Bind error", "WSAEACCES:" and the hint, as a
#   member does once the pre-removal step has taken the capability off;
# - a failure inside the helper reaches the user as the same messages as a direct attempt;
# - the helper binds UDP 0.0.0.0:67 and nothing else, whatever it is given.
#     capability_netns_test.sh CLI PEER FD_AUDIT BUILD_DIR PROBE
set -u
build_dir=$4 probe=$5
source "$(dirname "$0")/packaging_lib.sh"
source "$(dirname "$0")/../netns/bootp_lib.sh" "$1" "$2" "$3"
netns_require setpriv unshare getcap findmnt dpkg-deb cpack

pkg_configured_package "$build_dir"
helper=/usr/libexec/wrenset/wrenset-bind-bootps
expect_eq "$(stat -c '%U:%g %a' "$PKG_ROOT$helper")" "root:$PKG_GID 750" "the helper's owner and mode"
expect_eq "$(getcap "$PKG_ROOT$helper" | awk '{ print $2 }')" cap_net_bind_service=ep "the helper's capability"
for program in /usr/bin/wrenset-cli /usr/bin/wrenset /usr/bin/wrenset-commission; do
    [ -e "$PKG_ROOT$program" ] || continue
    expect_eq "$(getcap "$PKG_ROOT$program")" "" "the capability of $program"
done
expect_eq "$(readelf -d "$PKG_ROOT$helper" | awk '/\(NEEDED\)/ { print $NF }')" "[libc.so.6]" \
    "the libraries the helper links"
expect_eq "$(ip netns exec "$NETNS_ADMIN" cat /proc/sys/net/ipv4/ip_unprivileged_port_start)" 1024 \
    "the first unprivileged port in the admin namespace"

pkg_packaged_runner "$PKG_SCRATCH/as-member" "$PKG_GID"
pkg_packaged_runner "$PKG_SCRATCH/as-stranger" ""
WRENSET_CLI="$PKG_ROOT/usr/bin/wrenset-cli"
configure=(--ip "$UNIT_IP" --mask "$UNIT_MASK" --gateway "$UNIT_GW" --hw "$UNIT_HW")

# The credentials of the running program: timeout's one child, which ip netns exec and the
# runner's commands have become by exec.
running_credentials() {
    local child
    child=$(cat "/proc/$CLI_PID/task/$CLI_PID/children" 2>/dev/null | awk '{ print $1 }')
    [ -n "$child" ] || return 1
    awk '/^Uid:/ { uid = $2 " " $3 } /^Gid:/ { gid = $2 } /^Groups:/ { groups = $2 } /^CapEff:/ { cap = $2 }
         END { print "uid " uid " gid " gid " groups " groups " effective " cap }' "/proc/$child/status"
}

# A member: nobody in the group, with no capability of its own, still configures the unit.
CLI_AS=("$PKG_SCRATCH/as-member")
cli_start member "${configure[@]}"
expect_eq "$(running_credentials)" "uid 65534 65534 gid 65534 groups $PKG_GID effective 0000000000000000" \
    "the running program's credentials"
peer member --hw "$UNIT_HW" --xid 5afe0067 --wait-ms 2000
cli_finish member
expect_eq "$CLI_STATUS" 0 "a member: exit status"
expect_file "$NETNS_TMP/member.replies" \
    "$(expected_replies 5 "$NETNS_ADMIN_ADDRESS" "$NETNS_UNIT_IF" \
        "$(expected_reply 5afe0067 "$UNIT_HW" "$UNIT_IP" "$UNIT_MASK" "$UNIT_GW")")"$'\n' "a member: replies"
expect_file "$NETNS_TMP/member.err" "$(answered_progress 1 "$UNIT_HW")"$'\n' "a member: standard error"
expect_file "$NETNS_TMP/member.out" "" "a member: standard output"

refused="Bind error
WSAEACCES:
wrenset-cli: binding UDP port 67 needs root or membership of the group wrenset, whose bind helper holds the capability cap_net_bind_service
"
# A failure inside the helper: port 67 held by another program. The member's own bind is refused
# first (the kernel checks the privilege before the port), so the helper's EADDRINUSE is what
# the user reads, the same as root's direct attempt.
netns_start 60 "$NETNS_ADMIN" "$WRENSET_PEER" hold --port 67 --seconds 60 >"$NETNS_TMP/holder.out" 2>&1
holder=$NETNS_PID
netns_await_text "$NETNS_TMP/holder.out" "holding UDP port 67" 10 || netns_fail "the holder never bound port 67"
held="Bind error
Unrecognized Error
wrenset-cli: another program holds UDP port 67, often a DHCP server
"
for who in member root; do
    CLI_AS=()
    [ "$who" = root ] || CLI_AS=("$PKG_SCRATCH/as-member")
    cli_run "held-$who" "${configure[@]}"
    expect_eq "$CLI_STATUS" 1 "port 67 held, $who: exit status"
    expect_file "$NETNS_TMP/held-$who.err" "$held" "port 67 held, $who: standard error"
done
netns_stop "$holder"

# Not in the group: the helper cannot be run, and the direct bind's refusal stands.
CLI_AS=("$PKG_SCRATCH/as-stranger")
cli_run stranger "${configure[@]}"
expect_eq "$CLI_STATUS" 1 "not a member: exit status"
expect_file "$NETNS_TMP/stranger.err" "$refused" "not a member: standard error"

# The helper run directly, as a member, with what a caller might try: it binds UDP 0.0.0.0:67,
# with broadcast and packet information, on the named device at most; anything else fails.
cp "$probe" "$PKG_SCRATCH/probe"
chmod 0755 "$PKG_SCRATCH/probe"
expect_helper() {
    local runner=$1 expected=$2 what=$3
    shift 3
    expect_eq "$(ip netns exec "$NETNS_ADMIN" "$runner" "$PKG_SCRATCH/probe" "$PKG_ROOT$helper" "$@" 2>&1)" \
        "$expected" "the helper $what"
}
expect_helper "$PKG_SCRATCH/as-member" "ready 0.0.0.0:67 type=udp broadcast=1 pktinfo=1 device=none" \
    "with no argument"
expect_helper "$PKG_SCRATCH/as-member" \
    "ready 0.0.0.0:67 type=udp broadcast=1 pktinfo=1 device=$NETNS_ADMIN_IF" "given an interface" "$NETNS_ADMIN_IF"
expect_helper "$PKG_SCRATCH/as-member" "failed options ENODEV" "given a port as its interface" 80
expect_helper "$PKG_SCRATCH/as-member" "no reply, exit 2" "given an address and a port" 0.0.0.0 80
expect_helper "$PKG_SCRATCH/as-member" "no reply, exit 2" "given an interface and a port" "$NETNS_ADMIN_IF" 80
expect_helper "$PKG_SCRATCH/as-stranger" "not run: EACCES" "run by a non-member"

# Without the capability, a member is refused as a non-member is.
pkg_packaged_step prerm remove
expect_eq "$(getcap "$PKG_ROOT$helper")" "" "the helper's capability after prerm remove"
CLI_AS=("$PKG_SCRATCH/as-member")
cli_run without "${configure[@]}"
expect_eq "$CLI_STATUS" 1 "without the capability: exit status"
expect_file "$NETNS_TMP/without.err" "$refused" "without the capability: standard error"
expect_file "$NETNS_TMP/without.out" "" "without the capability: standard output"
expect_helper "$PKG_SCRATCH/as-member" "failed bind EACCES" "without the capability"

finish
