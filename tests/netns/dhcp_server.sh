# dhcp_server.sh: the server side of the rigs with real clients (U-Boot, a relay): either
# `wrenset-cli commission` or dnsmasq as the reference that proves the rig itself, for one unit.
# Source it after netns.sh and checks.sh, with WRENSET_CLI and WRENSET_FD_AUDIT_LIB set.
#
#   dhcp_server_start KIND SECONDS HW IP MASK GATEWAY [COMMISSION-OPTION...]
#       KIND is commission or dnsmasq. Starts it in $NETNS_ADMIN on $NETNS_ADMIN_IF, serving the
#       unit HW with IP, MASK and GATEWAY, under `timeout SECONDS`, and returns once it holds UDP
#       port 67. commission gets the options after the settings (--verify none, say) and runs with
#       the descriptor audit preloaded; with HW empty, it gets only those options (a units file,
#       say) and the rest is not used. dnsmasq runs in the foreground with no DNS, no lease file
#       of the host's and a log of every DHCP step. Output goes to $NETNS_TMP/KIND.out and .err.
#
#   dhcp_server_finish
#       commission: waits for it to end by itself and sets CLI_STATUS (checks.sh's cli_wait, which
#       also checks that it left no descriptor open). dnsmasq: ends it.

dhcp_server_start() {
    DHCP_SERVER_KIND=$1
    local seconds=$2 hw=$3 ip=$4 mask=$5 gateway=$6
    shift 6
    DHCP_SERVER_OUT="$NETNS_TMP/$DHCP_SERVER_KIND.out"
    DHCP_SERVER_ERR="$NETNS_TMP/$DHCP_SERVER_KIND.err"
    local unit=()
    [ -z "$hw" ] || unit=(--hw "$hw" --ip "$ip" --mask "$mask" --gateway "$gateway")
    case $DHCP_SERVER_KIND in
        commission)
            mkdir -p "$NETNS_TMP/audit"
            netns_start "$seconds" "$NETNS_ADMIN" env LD_PRELOAD="$WRENSET_FD_AUDIT_LIB" \
                WRENSET_FD_AUDIT="$NETNS_TMP/audit/commission" "$WRENSET_CLI" commission "${unit[@]}" "$@" \
                >"$DHCP_SERVER_OUT" 2>"$DHCP_SERVER_ERR"
            ;;
        dnsmasq)
            netns_start "$seconds" "$NETNS_ADMIN" dnsmasq --no-daemon --conf-file=/dev/null --port=0 --no-resolv \
                --no-hosts --interface="$NETNS_ADMIN_IF" --bind-interfaces --except-interface=lo --user=root \
                --group=root --pid-file="$NETNS_TMP/dnsmasq.pid" --dhcp-leasefile="$NETNS_TMP/dnsmasq.leases" \
                --log-dhcp --dhcp-range="$ip,static,$mask" --dhcp-host="$hw,$ip" \
                --dhcp-option=option:netmask,"$mask" --dhcp-option=option:router,"$gateway" \
                >"$DHCP_SERVER_OUT" 2>"$DHCP_SERVER_ERR"
            ;;
        *) netns_fail "dhcp_server_start: unknown server '$DHCP_SERVER_KIND' (commission or dnsmasq)" ;;
    esac
    DHCP_SERVER_PID=$NETNS_PID
    local left=200
    until ip netns exec "$NETNS_ADMIN" ss -Hlun 'sport = :67' | grep -q .; do
        netns_running "$DHCP_SERVER_PID" && [ "$left" -gt 0 ] ||
            netns_fail "$DHCP_SERVER_KIND never took UDP port 67: $(cat "$DHCP_SERVER_OUT" "$DHCP_SERVER_ERR")"
        sleep 0.05
        left=$((left - 1))
    done
}

dhcp_server_finish() {
    if [ "$DHCP_SERVER_KIND" = commission ]; then
        cli_wait commission "$DHCP_SERVER_PID" "$NETNS_TMP/audit/commission"
    else
        netns_stop "$DHCP_SERVER_PID"
    fi
}
