# dhcp_client_units.sh: real DHCP and BOOTP clients as the unit, on the unit end of a pair made by
# netns.sh. Source it after netns_setup.
#
#   client_unit_start CLIENT HW SECONDS [SCRIPT [DEVICE]]
#       Gives the unit end the hardware address HW and starts CLIENT on it in $NETNS_UNIT under
#       `timeout SECONDS`; sets CLIENT_PID (end it with netns_stop). The client runs SCRIPT (one
#       that does nothing unless given or empty) where it would run its own. Given DEVICE (one of
#       netns_unit_device's, which already has HW), the client runs there instead and the unit
#       end is left as it is, so that several clients can run side by side. CLIENT is one of
#         dhclient       ISC dhclient, DHCP, sending host name unit-dhclient and vendor class
#                        wrenset-dhclient
#         dhcpcd-bootp   dhcpcd with `bootp` in its configuration: BOOTP requests
#         dhcpcd-dhcp    dhcpcd, DHCP, sending host name unit-dhcpcd and vendor class wrenset-dhcpcd
#         udhcpc         busybox udhcpc, DHCP, sending host name unit-udhcpc and vendor class
#                        wrenset-udhcpc
#       Each client runs in a private mount and UTS namespace, with empty file systems over /run
#       and its lease folder and by default a script that does nothing, so that what it is told cannot
#       reach the host's addresses, resolver, host name or leases. dhclient runs from a copy of
#       its binary, which an AppArmor profile for /sbin/dhclient (stock paths only) does not
#       confine. Output goes to $NETNS_TMP/clients/CLIENT.log.
#
#   client_unit_recorder FILE
#       A script for client_unit_start that appends to FILE a line for every lease the client
#       takes, "ip=ADDRESS mask=MASK routers=ROUTERS" (dhclient and dhcpcd name them in $reason
#       and new_*, udhcpc in $1 and ip, subnet and router); prints the script's path.
#
#   CLIENT_UNITS                   the four names above
#   client_unit_kind CLIENT        BOOTP or DHCPDISCOVER: what its first request is
#   client_unit_host_name CLIENT   the host name it sends, empty for none
#   client_unit_vendor_class CLIENT the vendor class it sends, empty for none

CLIENT_UNITS=(dhclient dhcpcd-bootp dhcpcd-dhcp udhcpc)

client_unit_kind() {
    [ "$1" = dhcpcd-bootp ] && echo BOOTP || echo DHCPDISCOVER
}

client_unit_host_name() {
    case "$1" in
        dhclient) echo unit-dhclient ;;
        dhcpcd-dhcp) echo unit-dhcpcd ;;
        udhcpc) echo unit-udhcpc ;;
    esac
}

client_unit_vendor_class() {
    case "$1" in
        dhclient) echo wrenset-dhclient ;;
        dhcpcd-dhcp) echo wrenset-dhcpcd ;;
        udhcpc) echo wrenset-udhcpc ;;
    esac
}

client_unit_recorder() {
    local script="$1.script"
    cat >"$script" <<SCRIPT
#!/bin/sh
case "\${reason:-\$1}" in
    BOUND | REBOOT | bound) echo "ip=\${new_ip_address:-\$ip} mask=\${new_subnet_mask:-\$subnet} routers=\${new_routers:-\$router}" >>"$1" ;;
esac
exit 0
SCRIPT
    chmod 755 "$script"
    echo "$script"
}

client_unit_start() {
    local client=$1 hw=$2 seconds=$3 dir="$NETNS_TMP/clients"
    local script=${4:-$dir/no-op} device=${5:-}
    mkdir -p "$dir"
    printf '#!/bin/sh\nexit 0\n' >"$dir/no-op"
    chmod 755 "$dir/no-op"
    if [ -z "$device" ]; then
        device=$NETNS_UNIT_IF
        ip -n "$NETNS_UNIT" link set dev "$device" address "$hw"
    fi
    local command=()
    case "$client" in
        dhclient)
            cp "$(command -v dhclient)" "$dir/dhclient"
            cat >"$dir/dhclient.conf" <<'EOF'
timeout 30;
retry 1;
initial-interval 1;
backoff-cutoff 2;
send host-name "unit-dhclient";
send vendor-class-identifier "wrenset-dhclient";
request subnet-mask, routers;
EOF
            command=("$dir/dhclient" -4 -1 -d -cf "$dir/dhclient.conf" -lf "$dir/dhclient.leases"
                -pf "$dir/dhclient.pid" -sf "$script" "$device") ;;
        dhcpcd-bootp | dhcpcd-dhcp)
            {
                [ "$client" = dhcpcd-dhcp ] || echo bootp
                echo "hostname $(client_unit_host_name dhcpcd-dhcp)"
                echo "vendorclassid $(client_unit_vendor_class dhcpcd-dhcp)"
                echo noipv4ll
            } >"$dir/$client.conf"
            command=(dhcpcd -f "$dir/$client.conf" -4 -B -d -c "$script" -t "$seconds" "$device") ;;
        udhcpc)
            command=(busybox udhcpc -i "$device" -f -n -t 30 -T 1 -s "$script"
                -x "hostname:$(client_unit_host_name udhcpc)" -V "$(client_unit_vendor_class udhcpc)") ;;
        *) netns_fail "no such client unit '$client'" ;;
    esac
    netns_start "$seconds" "$NETNS_UNIT" unshare --mount --uts --propagation private sh -c '
        mount -t tmpfs tmpfs /run && mkdir /run/dhcpcd || exit 1
        if [ -d /var/lib/dhcpcd ]; then mount -t tmpfs tmpfs /var/lib/dhcpcd || exit 1; fi
        exec "$@"' sh "${command[@]}" >"$dir/$client.log" 2>&1
    CLIENT_PID=$NETNS_PID
}
