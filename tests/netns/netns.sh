# netns.sh: network namespaces for tests and the demo. Source it from bash; it sets nothing
# running until netns_setup is called.
#
#   netns_require [COMMAND...]
#       Skips the script (exit 77) unless it runs as root, `ip netns` works and every COMMAND is
#       on the PATH. With the environment variable CI set, it fails (exit 1) instead of skipping.
#
#   netns_setup [ROUTE]
#       Creates the admin namespace (where Wrenset runs) and the unit namespace (where the peers
#       run), joined by a veth pair: the admin end carries 192.0.2.1/24, the unit end no address;
#       lo is up in both. ROUTE says where the admin side's default route leads:
#         unit    (the default) via 192.0.2.254 out of the unit link, as on a host with one network;
#         uplink  via 198.51.100.2 out of a second interface, a veth to a third namespace (the
#                 uplink), the admin end carrying 198.51.100.1/24 and the uplink end 198.51.100.2/24;
#         none    no default route at all;
#         relay   via 192.0.2.2, a third namespace (the relay) between the admin and the unit
#                 side: the admin end's peer wrelay0 (192.0.2.2/24) is in the relay namespace,
#                 whose wrelay1 (198.51.100.1/24) is joined to the unit end; the relay namespace
#                 forwards between its two links. The unit end is then on 198.51.100.0/24;
#         twin    as unit, and a second admin namespace joined to the unit namespace by a veth
#                 pair of its own, its end carrying 192.0.2.1/24 too: two servers side by side,
#                 each on its own link to the same unit side.
#       Installs a trap on EXIT, INT and TERM that ends every process started through netns_start
#       (and any other process left inside the namespaces, which only this run can have started),
#       deletes the namespaces and removes $NETNS_TMP. Call it once per script.
#
#   Exported after netns_setup:
#       NETNS_ADMIN, NETNS_UNIT          namespace names, unique to the run
#       NETNS_ADMIN_IF, NETNS_UNIT_IF    the veth ends (in the admin and in the unit namespace)
#       NETNS_UNIT_MAC                   the unit end's hardware address, lower case with colons
#       NETNS_ADMIN_ADDRESS              192.0.2.1
#       NETNS_UPLINK, NETNS_ADMIN_UPLINK_IF, NETNS_UPLINK_IF
#                                        the third namespace and its veth ends (ROUTE uplink only)
#       NETNS_RELAY, NETNS_RELAY_SERVER_IF, NETNS_RELAY_UNIT_IF
#                                        the relay namespace, its end towards the admin side and
#                                        its end towards the unit (ROUTE relay only)
#       NETNS_ADMIN2, NETNS_ADMIN2_IF, NETNS_UNIT2_IF
#                                        the second admin namespace, its end (wadmin1) and the
#                                        unit namespace's end of that pair (wunit1) (ROUTE twin only)
#       NETNS_TMP                        a private temporary folder, removed at exit
#
#   netns_unit_address [ADDRESS/PREFIX]
#       Gives the unit end an address (192.0.2.2/24 unless given).
#
#   netns_unit_device HW [ADDRESS/PREFIX]
#       A device of its own on the unit side, as a real unit is: a macvlan on the unit end with
#       the hardware address HW, holding the address, so that what answers there (ARP, snmpd,
#       echo requests) does so from HW; without ADDRESS it holds none, for a DHCP or BOOTP client
#       to run on. The unit namespace then answers ARP only on the device that holds the address
#       asked for, and names in its own ARP requests an address of the device they leave by.
#       Sets NETNS_DEVICE to the device's name. Such devices and the neighbour's (below) reach
#       each other as well as the admin side.
#
#   netns_neighbour HW ADDRESS/PREFIX
#       Another computer on the unit's link (a second DHCP server, say): a namespace of its own
#       whose one device, a macvlan on the unit end with the hardware address HW, holds ADDRESS.
#       It reaches the admin side and the devices of netns_unit_device, not a client on the unit
#       end itself. Sets NETNS_NEIGHBOUR and NETNS_NEIGHBOUR_IF; removed at exit with the others.
#
#   netns_check NAMESPACE
#       The network rule's guard, called before anything that sends or starts a peer: fails (exit
#       1, with the reason) unless NAMESPACE is a named network namespace (`ip netns`) other than
#       the initial one, so that nothing a test starts can reach the host's own interfaces.
#
#   netns_start SECONDS NAMESPACE COMMAND [ARG...]
#       Starts COMMAND in the background inside NAMESPACE under `timeout SECONDS`, so that it
#       ends by itself; redirect the call to capture its output. Sets NETNS_PID; the process is
#       ended at exit if still running. Refuses (netns_check) a NAMESPACE that is not a test's.
#
#   netns_wait PID SECONDS
#       Waits at most SECONDS for a process started by netns_start; returns its exit status, or
#       124 after ending it when the time is up.
#
#   netns_stop PID
#       Ends a process started by netns_start (TERM, then KILL) and reaps it.
#
#   netns_await_text FILE TEXT SECONDS
#       Waits at most SECONDS until FILE holds the fixed string TEXT; returns 1 if it never does.
#
#   netns_fail MESSAGE
#       Prints "FAIL: MESSAGE" on standard error and exits 1 (the trap still cleans up).

NETNS_SKIP_CODE=77
NETNS_ADMIN_ADDRESS=192.0.2.1
NETNS_PIDS=()
NETNS_NAMES=()

netns_fail() {
    echo "FAIL: $*" >&2
    exit 1
}

netns_skip() {
    if [ -n "${CI:-}" ]; then
        netns_fail "$* (CI is set, so this does not skip)"
    fi
    echo "SKIP: $*" >&2
    exit "$NETNS_SKIP_CODE"
}

netns_require() {
    [ "$(id -u)" -eq 0 ] || netns_skip "needs root for network namespaces"
    command -v ip >/dev/null 2>&1 || netns_skip "needs ip (iproute2)"
    command -v timeout >/dev/null 2>&1 || netns_skip "needs timeout (coreutils)"
    local command
    for command in "$@"; do
        command -v "$command" >/dev/null 2>&1 || netns_skip "needs $command"
    done
    local probe="wrenset-probe-$$-$RANDOM"
    ip netns add "$probe" 2>/dev/null || netns_skip "ip netns add does not work here"
    ip netns delete "$probe"
}

netns_cleanup() {
    local status=$?
    set +e
    trap - EXIT
    trap "" INT TERM
    local pid name
    for pid in "${NETNS_PIDS[@]}"; do
        kill -TERM "$pid" 2>/dev/null
    done
    for name in "${NETNS_NAMES[@]}"; do
        for pid in $(ip netns pids "$name" 2>/dev/null); do
            kill -TERM "$pid" 2>/dev/null
        done
    done
    for pid in "${NETNS_PIDS[@]}"; do
        netns_reap "$pid" 5
    done
    for name in "${NETNS_NAMES[@]}"; do
        for pid in $(ip netns pids "$name" 2>/dev/null); do
            kill -KILL "$pid" 2>/dev/null
        done
        ip netns delete "$name" 2>/dev/null
    done
    if [ -n "${NETNS_TMP:-}" ] && [ -d "$NETNS_TMP" ]; then
        rm -rf -- "$NETNS_TMP"
    fi
    exit "$status"
}

netns_on_signal() {
    echo "interrupted: cleaning up" >&2
    exit "$1"
}

# True while PID runs; a process that has ended but is not yet reaped counts as ended.
netns_running() {
    [ -r "/proc/$1/status" ] && ! grep -q '^State:[[:space:]]*Z' "/proc/$1/status" 2>/dev/null
}

# Waits up to SECONDS for PID to end, kills it if it has not, and reaps it.
netns_reap() {
    local pid=$1 left=$(($2 * 20))
    while netns_running "$pid" && [ "$left" -gt 0 ]; do
        sleep 0.05
        left=$((left - 1))
    done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

netns_forget_pid() {
    local pid=$1 kept=() p
    for p in "${NETNS_PIDS[@]}"; do
        [ "$p" = "$pid" ] || kept+=("$p")
    done
    NETNS_PIDS=("${kept[@]}")
}

netns_setup() {
    local route=${1:-unit}
    case $route in
        unit | uplink | none | relay | twin) ;;
        *) netns_fail "netns_setup: unknown route '$route' (unit, uplink, none, relay or twin)" ;;
    esac
    local run
    run="$$-$(printf "%04x" "$RANDOM")"
    NETNS_ADMIN="wrenset-admin-$run"
    NETNS_UNIT="wrenset-unit-$run"
    NETNS_ADMIN_IF=wadmin0
    NETNS_UNIT_IF=wunit0
    NETNS_TMP=$(mktemp -d "/tmp/wrenset-netns-$run.XXXXXX")
    trap netns_cleanup EXIT
    trap 'netns_on_signal 130' INT
    trap 'netns_on_signal 143' TERM

    NETNS_NAMES+=("$NETNS_ADMIN")
    ip netns add "$NETNS_ADMIN" || netns_fail "cannot add namespace $NETNS_ADMIN"
    NETNS_NAMES+=("$NETNS_UNIT")
    ip netns add "$NETNS_UNIT" || netns_fail "cannot add namespace $NETNS_UNIT"
    # The pair is made inside the admin namespace, so no name of it ever exists on the host.
    if [ "$route" = relay ]; then
        netns_setup_relay "$run"
    else
        ip -n "$NETNS_ADMIN" link add "$NETNS_ADMIN_IF" type veth peer name "$NETNS_UNIT_IF" netns "$NETNS_UNIT" ||
            netns_fail "cannot add the veth pair"
    fi
    ip -n "$NETNS_ADMIN" link set lo up
    ip -n "$NETNS_UNIT" link set lo up
    ip -n "$NETNS_ADMIN" addr add "$NETNS_ADMIN_ADDRESS/24" dev "$NETNS_ADMIN_IF"
    ip -n "$NETNS_ADMIN" link set "$NETNS_ADMIN_IF" up
    ip -n "$NETNS_UNIT" link set "$NETNS_UNIT_IF" up
    NETNS_UNIT_MAC=$(ip -n "$NETNS_UNIT" -o link show dev "$NETNS_UNIT_IF" | sed -n 's/.*link\/ether \([0-9a-f:]*\).*/\1/p')
    [ -n "$NETNS_UNIT_MAC" ] || netns_fail "cannot read the unit end's hardware address"

    case $route in
        unit)
            ip -n "$NETNS_ADMIN" route add default via 192.0.2.254 dev "$NETNS_ADMIN_IF"
            ;;
        uplink)
            NETNS_UPLINK="wrenset-uplink-$run"
            NETNS_ADMIN_UPLINK_IF=wuplink0
            NETNS_UPLINK_IF=wuplink1
            NETNS_NAMES+=("$NETNS_UPLINK")
            ip netns add "$NETNS_UPLINK" || netns_fail "cannot add namespace $NETNS_UPLINK"
            ip -n "$NETNS_ADMIN" link add "$NETNS_ADMIN_UPLINK_IF" type veth peer name "$NETNS_UPLINK_IF" \
                netns "$NETNS_UPLINK" || netns_fail "cannot add the uplink veth pair"
            ip -n "$NETNS_UPLINK" link set lo up
            ip -n "$NETNS_ADMIN" addr add 198.51.100.1/24 dev "$NETNS_ADMIN_UPLINK_IF"
            ip -n "$NETNS_UPLINK" addr add 198.51.100.2/24 dev "$NETNS_UPLINK_IF"
            ip -n "$NETNS_ADMIN" link set "$NETNS_ADMIN_UPLINK_IF" up
            ip -n "$NETNS_UPLINK" link set "$NETNS_UPLINK_IF" up
            ip -n "$NETNS_ADMIN" route add default via 198.51.100.2 dev "$NETNS_ADMIN_UPLINK_IF"
            export NETNS_UPLINK NETNS_ADMIN_UPLINK_IF NETNS_UPLINK_IF
            ;;
        relay)
            ip -n "$NETNS_ADMIN" route add default via 192.0.2.2 dev "$NETNS_ADMIN_IF"
            ;;
        twin)
            ip -n "$NETNS_ADMIN" route add default via 192.0.2.254 dev "$NETNS_ADMIN_IF"
            NETNS_ADMIN2="wrenset-admin2-$run"
            NETNS_ADMIN2_IF=wadmin1
            NETNS_UNIT2_IF=wunit1
            NETNS_NAMES+=("$NETNS_ADMIN2")
            ip netns add "$NETNS_ADMIN2" || netns_fail "cannot add namespace $NETNS_ADMIN2"
            ip -n "$NETNS_ADMIN2" link add "$NETNS_ADMIN2_IF" type veth peer name "$NETNS_UNIT2_IF" \
                netns "$NETNS_UNIT" || netns_fail "cannot add the second veth pair"
            ip -n "$NETNS_ADMIN2" link set lo up
            ip -n "$NETNS_ADMIN2" addr add "$NETNS_ADMIN_ADDRESS/24" dev "$NETNS_ADMIN2_IF"
            ip -n "$NETNS_ADMIN2" link set "$NETNS_ADMIN2_IF" up
            ip -n "$NETNS_UNIT" link set "$NETNS_UNIT2_IF" up
            ip -n "$NETNS_ADMIN2" route add default via 192.0.2.254 dev "$NETNS_ADMIN2_IF"
            export NETNS_ADMIN2 NETNS_ADMIN2_IF NETNS_UNIT2_IF
            ;;
        none) ;;
    esac
    export NETNS_ADMIN NETNS_UNIT NETNS_ADMIN_IF NETNS_UNIT_IF NETNS_UNIT_MAC NETNS_ADMIN_ADDRESS NETNS_TMP
}

# netns_replug_admin FILE GONE BACK: the admin link is deleted, as when a USB adapter is
# unplugged, and once FILE holds the text GONE it is made again under the same names (a new
# link, a new index) with the same address; returns once FILE holds the text BACK.
netns_replug_admin() {
    local file=$1 gone=$2 back=$3
    # Deleting one end of a veth pair deletes both.
    ip -n "$NETNS_ADMIN" link del "$NETNS_ADMIN_IF" || netns_fail "cannot delete the admin link"
    netns_await_text "$file" "$gone" 10 || netns_fail "no '$gone' in $file after the admin link went: $(cat "$file")"
    ip -n "$NETNS_ADMIN" link add "$NETNS_ADMIN_IF" type veth peer name "$NETNS_UNIT_IF" netns "$NETNS_UNIT" ||
        netns_fail "cannot add the veth pair again"
    ip -n "$NETNS_ADMIN" addr add "$NETNS_ADMIN_ADDRESS/24" dev "$NETNS_ADMIN_IF"
    ip -n "$NETNS_ADMIN" link set "$NETNS_ADMIN_IF" up
    ip -n "$NETNS_UNIT" link set "$NETNS_UNIT_IF" up
    netns_await_text "$file" "$back" 10 || netns_fail "no '$back' in $file after the admin link came back: $(cat "$file")"
}

# The relay namespace between the admin end and the unit end, each link a veth pair.
netns_setup_relay() {
    NETNS_RELAY="wrenset-relay-$1"
    NETNS_RELAY_SERVER_IF=wrelay0
    NETNS_RELAY_UNIT_IF=wrelay1
    NETNS_NAMES+=("$NETNS_RELAY")
    ip netns add "$NETNS_RELAY" || netns_fail "cannot add namespace $NETNS_RELAY"
    ip -n "$NETNS_ADMIN" link add "$NETNS_ADMIN_IF" type veth peer name "$NETNS_RELAY_SERVER_IF" \
        netns "$NETNS_RELAY" || netns_fail "cannot add the server link's veth pair"
    ip -n "$NETNS_RELAY" link add "$NETNS_RELAY_UNIT_IF" type veth peer name "$NETNS_UNIT_IF" \
        netns "$NETNS_UNIT" || netns_fail "cannot add the unit link's veth pair"
    ip -n "$NETNS_RELAY" link set lo up
    ip -n "$NETNS_RELAY" addr add 192.0.2.2/24 dev "$NETNS_RELAY_SERVER_IF"
    ip -n "$NETNS_RELAY" addr add 198.51.100.1/24 dev "$NETNS_RELAY_UNIT_IF"
    ip -n "$NETNS_RELAY" link set "$NETNS_RELAY_SERVER_IF" up
    ip -n "$NETNS_RELAY" link set "$NETNS_RELAY_UNIT_IF" up
    ip netns exec "$NETNS_RELAY" sysctl -q -w net.ipv4.ip_forward=1 >/dev/null
    export NETNS_RELAY NETNS_RELAY_SERVER_IF NETNS_RELAY_UNIT_IF
}

# tshark on the relay's server-side link, capturing what the server sends there into
# $NETNS_TMP/server-link.pcapng (its name in NETNS_CAPTURE, tshark's pid in NETNS_CAPTURE_PID);
# returns once it captures.
netns_capture_relay_replies() {
    NETNS_CAPTURE="$NETNS_TMP/server-link.pcapng"
    netns_start 120 "$NETNS_RELAY" tshark -i "$NETNS_RELAY_SERVER_IF" -n \
        -f "udp and src port 67 and src host $NETNS_ADMIN_ADDRESS" -w "$NETNS_CAPTURE" \
        >"$NETNS_TMP/tshark.out" 2>"$NETNS_TMP/tshark.err"
    NETNS_CAPTURE_PID=$NETNS_PID
    netns_await_text "$NETNS_TMP/tshark.err" "File: \"$NETNS_CAPTURE\"" 30 ||
        netns_fail "tshark never started capturing: $(cat "$NETNS_TMP/tshark.err")"
}

netns_unit_address() {
    ip -n "$NETNS_UNIT" addr add "${1:-192.0.2.2/24}" dev "$NETNS_UNIT_IF"
}

NETNS_DEVICES=0
netns_unit_device() {
    NETNS_DEVICE="wdev$((NETNS_DEVICES++))"
    ip netns exec "$NETNS_UNIT" sysctl -q -w net.ipv4.conf.all.arp_ignore=1 net.ipv4.conf.all.arp_announce=2 \
        >/dev/null || netns_fail "cannot set the unit side's ARP rules"
    ip -n "$NETNS_UNIT" link add link "$NETNS_UNIT_IF" name "$NETNS_DEVICE" address "$1" type macvlan mode bridge ||
        netns_fail "cannot add a device with the hardware address $1"
    [ -z "${2:-}" ] || ip -n "$NETNS_UNIT" addr add "$2" dev "$NETNS_DEVICE"
    ip -n "$NETNS_UNIT" link set "$NETNS_DEVICE" up
}

netns_neighbour() {
    NETNS_NEIGHBOUR="${NETNS_UNIT/wrenset-unit-/wrenset-neighbour-}"
    NETNS_NEIGHBOUR_IF=wneighbour0
    NETNS_NAMES+=("$NETNS_NEIGHBOUR")
    ip netns add "$NETNS_NEIGHBOUR" || netns_fail "cannot add namespace $NETNS_NEIGHBOUR"
    # Made on the unit end, then moved: the device keeps its place on the unit's link.
    ip -n "$NETNS_UNIT" link add link "$NETNS_UNIT_IF" name "$NETNS_NEIGHBOUR_IF" address "$1" type macvlan mode bridge ||
        netns_fail "cannot add the neighbour's device"
    ip -n "$NETNS_UNIT" link set "$NETNS_NEIGHBOUR_IF" netns "$NETNS_NEIGHBOUR" ||
        netns_fail "cannot move the neighbour's device into $NETNS_NEIGHBOUR"
    ip -n "$NETNS_NEIGHBOUR" link set lo up
    ip -n "$NETNS_NEIGHBOUR" addr add "$2" dev "$NETNS_NEIGHBOUR_IF"
    ip -n "$NETNS_NEIGHBOUR" link set "$NETNS_NEIGHBOUR_IF" up
    export NETNS_NEIGHBOUR NETNS_NEIGHBOUR_IF
}

netns_check() {
    local namespace=${1:-} inside initial
    [ -n "$namespace" ] && [ -e "/run/netns/$namespace" ] ||
        netns_fail "refusing to start anything in network namespace '$namespace': there is no such namespace (netns_setup makes them)"
    # Two namespace files name the same namespace when device and inode agree. The initial one is
    # that of process 1, or, where process 1's files cannot be read (it holds more capabilities
    # than root here, as in some virtual machines), that of the kernel's thread kthreadd.
    inside=$(stat -L -c '%d:%i' "/run/netns/$namespace" 2>/dev/null) &&
        { initial=$(stat -L -c '%d:%i' /proc/1/ns/net 2>/dev/null) ||
            { [ "$(cat /proc/2/comm 2>/dev/null)" = kthreadd ] &&
                initial=$(stat -L -c '%d:%i' /proc/2/ns/net 2>/dev/null); }; } ||
        netns_fail "refusing to start anything in network namespace '$namespace': cannot tell it from the initial one"
    [ "$inside" != "$initial" ] ||
        netns_fail "refusing to start anything in network namespace '$namespace': it is the initial one, where the host's own interfaces are"
}

netns_start() {
    local seconds=$1 namespace=$2
    shift 2
    netns_check "$namespace"
    timeout --kill-after=5 "$seconds" ip netns exec "$namespace" "$@" &
    NETNS_PID=$!
    NETNS_PIDS+=("$NETNS_PID")
}

netns_wait() {
    local pid=$1 left=$(($2 * 20))
    while netns_running "$pid"; do
        if [ "$left" -eq 0 ]; then
            kill -TERM "$pid" 2>/dev/null || true
            netns_reap "$pid" 5
            netns_forget_pid "$pid"
            return 124
        fi
        sleep 0.05
        left=$((left - 1))
    done
    local status=0
    wait "$pid" || status=$?
    netns_forget_pid "$pid"
    return "$status"
}

netns_stop() {
    kill -TERM "$1" 2>/dev/null || true
    netns_reap "$1" 5
    netns_forget_pid "$1"
}

netns_await_text() {
    local file=$1 text=$2 left=$(($3 * 20))
    until grep -qF -- "$text" "$file" 2>/dev/null; do
        [ "$left" -gt 0 ] || return 1
        sleep 0.05
        left=$((left - 1))
    done
}
