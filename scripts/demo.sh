#!/usr/bin/env bash
# Try Wrenset against a simulated unit, as root on Debian 12: installs what is needed, builds the
# three programs into build-demo/, then, inside two network namespaces made for this run (admin side
# and unit side, joined by a veth pair), lets ISC dhclient play the unit, gives it 192.0.2.50/24
# with router 192.0.2.1 through `wrenset-cli configure`, starts an SNMP agent at the unit's new
# address and checks it with `wrenset-cli verify`. Then `wrenset-cli commission` serves three
# units of different kinds from a units file (ISC dhclient and busybox udhcpc by DHCP, dhcpcd by
# BOOTP), each on a device of its own on the unit side; two have an SNMP agent, the third none, so
# that the summary shows why it is not active. It ends by naming the commissioning window, which
# does the same for a list of units on the desktop. No packet leaves the namespaces; everything is
# removed at the end, also when interrupted.
set -euo pipefail
cd "$(dirname "$0")/.."

step() {
    printf '\n==> %s\n' "$*"
}

if [ "$(id -u)" -ne 0 ]; then
    echo "demo.sh: run as root (it installs packages and makes network namespaces)" >&2
    exit 1
fi

step "Installing the Debian packages the build and the demo need (scripts/setup.sh --demo)"
bash scripts/setup.sh --demo

# The three programs alone, without the tests, in a tree of their own so that the test command's
# build/ keeps its tests.
build_dir=build-demo
step "Building wrenset, wrenset-cli and the commissioning window wrenset-commission into $build_dir/ with $(nproc) jobs"
cmake -S . -B "$build_dir" -DWRENSET_BUILD_TESTS=OFF
cmake --build "$build_dir" -j"$(nproc)" --target wrenset wrenset-cli wrenset-commission
cli="$PWD/$build_dir/cli/wrenset-cli"

source tests/netns/netns.sh
source tests/netns/dhclient_unit.sh
source tests/netns/snmpd_unit.sh
source tests/netns/dhcp_client_units.sh
for command in ip dhclient unshare snmpd ss busybox dhcpcd; do
    command -v "$command" >/dev/null || { echo "demo.sh: $command is missing" >&2; exit 1; }
done

unit_ip=192.0.2.50
step "Making the namespaces: admin side $NETNS_ADMIN_ADDRESS/24, unit side without an address"
netns_setup
echo "admin side: namespace $NETNS_ADMIN, interface $NETNS_ADMIN_IF"
echo "unit side:  namespace $NETNS_UNIT, interface $NETNS_UNIT_IF, hardware address $NETNS_UNIT_MAC"

step "Starting ISC dhclient as the unit; it broadcasts its BOOTP request every second or two"
dhclient_unit_start 120

step "Running: wrenset-cli configure --ip $unit_ip --mask 255.255.255.0 --gateway $NETNS_ADMIN_ADDRESS --hw $NETNS_UNIT_MAC"
# Run in the background and waited for, so that an interruption is handled at once.
configure_status=0
netns_start 120 "$NETNS_ADMIN" "$cli" configure --ip "$unit_ip" --mask 255.255.255.0 \
    --gateway "$NETNS_ADMIN_ADDRESS" --hw "$NETNS_UNIT_MAC"
netns_wait "$NETNS_PID" 125 || configure_status=$?
if [ "$configure_status" -ne 0 ]; then
    echo "demo.sh: wrenset-cli configure ended with status $configure_status" >&2
    exit 1
fi
if ! dhclient_unit_await_bound 15; then
    echo "demo.sh: the unit never applied the reply; dhclient said:" >&2
    cat "$NETNS_TMP/dhclient/dhclient.out" >&2
    exit 1
fi

step "The unit's interface now carries"
ip -n "$NETNS_UNIT" -4 addr show dev "$NETNS_UNIT_IF"
ip -n "$NETNS_UNIT" -4 route show

step "Starting net-snmp's snmpd on the unit, at udp:$unit_ip:161 only"
if ! snmpd_unit_start 120 "$unit_ip"; then
    echo "demo.sh: snmpd did not start; its log:" >&2
    cat "$SNMPD_LOG" >&2
    exit 1
fi

step "Running: wrenset-cli verify --ip $unit_ip"
verify_status=0
netns_start 30 "$NETNS_ADMIN" "$cli" verify --ip "$unit_ip"
netns_wait "$NETNS_PID" 35 || verify_status=$?

if [ "$verify_status" -ne 0 ]; then
    echo "demo.sh: wrenset-cli verify ended with status $verify_status" >&2
    exit 1
fi
echo "The unit took $unit_ip from Wrenset and answers at it."
netns_stop "$SNMPD_PID"
netns_stop "$DHCLIENT_PID"
ip -n "$NETNS_UNIT" -4 addr flush dev "$NETNS_UNIT_IF"

# Three units, each a device of its own on the unit side with the hardware address on its label.
units_file="$NETNS_TMP/units.csv"
printf '%s\n' "name,hw,ip" "pump 1,02:00:00:00:00:61,192.0.2.61" "pump 2,02:00:00:00:00:62,192.0.2.62" \
    "valve 3,02:00:00:00:00:63,192.0.2.63" >"$units_file"
clients=(dhclient dhcpcd-bootp udhcpc)
units_hw=(02:00:00:00:00:61 02:00:00:00:00:62 02:00:00:00:00:63)
units_ip=(192.0.2.61 192.0.2.62 192.0.2.63)
step "Commissioning three units from a units file: pump 1 is ISC dhclient (DHCP), pump 2 dhcpcd (BOOTP), valve 3 busybox udhcpc (DHCP)"
cat "$units_file"
devices=()
for hw in "${units_hw[@]}"; do
    netns_unit_device "$hw"
    devices+=("$NETNS_DEVICE")
done

# The pumps' SNMP agents start with them, before their addresses come, as on a unit that boots;
# valve 3 has none.
ip netns exec "$NETNS_UNIT" sysctl -q -w net.ipv4.ip_nonlocal_bind=1 >/dev/null
for i in 0 1; do
    if ! snmpd_unit_start 60 "${units_ip[$i]}" public "snmpd-${clients[$i]}"; then
        echo "demo.sh: snmpd did not start at ${units_ip[$i]}; its log:" >&2
        cat "$SNMPD_LOG" >&2
        exit 1
    fi
done

# Each client's script puts the address it was told on its device, as a unit's firmware would;
# dhclient and udhcpc leave that to their script, dhcpcd does it itself as well.
cat >"$NETNS_TMP/apply" <<SCRIPT
#!/bin/sh
case "\${reason:-\$1}" in
    BOUND | REBOOT | bound)
        $(command -v ip) -4 addr replace "\${new_ip_address:-\$ip}/\${new_subnet_mask:-\$subnet}" dev "\$interface" ;;
esac
exit 0
SCRIPT
chmod 755 "$NETNS_TMP/apply"

step "Running: wrenset-cli commission --units units.csv --mask 255.255.255.0 --gateway $NETNS_ADMIN_ADDRESS --verify-within 10"
# Its event lines are shown as they come and kept, to see when it serves.
commission_err="$NETNS_TMP/commission.err"
netns_start 60 "$NETNS_ADMIN" "$cli" commission --units "$units_file" --mask 255.255.255.0 \
    --gateway "$NETNS_ADMIN_ADDRESS" --verify-within 10 --timeout 30 2> >(tee "$commission_err" >&2)
commission_pid=$NETNS_PID
if ! netns_await_text "$commission_err" "Serving " 10; then
    echo "demo.sh: wrenset-cli commission never started serving" >&2
    exit 1
fi
for i in 0 1 2; do
    client_unit_start "${clients[$i]}" "${units_hw[$i]}" 60 "$NETNS_TMP/apply" "${devices[$i]}"
done

# The run ends once every unit is settled, valve 3 when --verify-within has passed.
commission_status=0
netns_wait "$commission_pid" 40 || commission_status=$?
if [ "$commission_status" -ne 1 ]; then
    echo "demo.sh: wrenset-cli commission ended with status $commission_status, not 1 (valve 3 not active); the clients said:" >&2
    cat "$NETNS_TMP/clients/"*.log >&2
    exit 1
fi

step "Removing the namespaces and everything started in them"
echo "Done: Wrenset configured a unit alone, then three at once, and said why valve 3 is not active."
echo "The same on the desktop, a list of units in a window that shows each one's state as it is served:"
echo "    $build_dir/commission_ui/wrenset-commission --units YOUR-UNITS.csv"
