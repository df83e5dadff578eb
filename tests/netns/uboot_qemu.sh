#!/usr/bin/env bash
# U-Boot in QEMU as the unit: its `bootp` (a DHCPDISCOVER, then a DHCPREQUEST for what was
# offered, bound only on a DHCPACK) takes exactly the address, mask and gateway that the server
# holds for it, as `printenv` shows. SERVER is commission (the real test) or dnsmasq (the rig's
# own check against a reference server).
#     uboot_qemu.sh CLI PEER FD_AUDIT SERVER     (PEER, the test peer, is not used here)
set -u
WRENSET_CLI=$1
WRENSET_FD_AUDIT_LIB=$3
server=$4
source "$(dirname "$0")/netns.sh"
source "$(dirname "$0")/checks.sh"
source "$(dirname "$0")/dhcp_server.sh"
source "$(dirname "$0")/uboot_unit.sh"
uboot_unit_require
[ "$server" = commission ] || netns_require "$server"

netns_setup
# commission's ping verification uses an unprivileged ICMP socket, which the namespace allows.
ip netns exec "$NETNS_ADMIN" sysctl -q -w net.ipv4.ping_group_range="0 2147483647" >/dev/null
uboot_unit_start 170
uboot_unit_command 5 "setenv autoload no" || netns_fail "U-Boot did not take 'setenv autoload no'"

# verify | address | mask | gateway | after bootp, U-Boot runs | exit status | verified
# U-Boot answers an ICMP echo request only while its network loop runs (here, a TFTP download
# from a server that is not there), never at its prompt: the ping verification must tell them apart.
runs=("none|192.0.2.50|255.255.255.0|192.0.2.1||0|-")
if [ "$server" = commission ]; then
    runs+=("ping|192.0.2.51|255.255.255.128|192.0.2.126|tftpboot 0x40400000 192.0.2.1:none|0|active"
        "ping|192.0.2.52|255.255.254.0|192.0.2.1||1|not active no answer to the probe")
fi

for row in "${runs[@]}"; do
    IFS='|' read -r verify ip mask gateway then status verified <<<"$row"
    name="$verify $ip"
    dhcp_server_start "$server" 60 "$UBOOT_MAC" "$ip" "$mask" "$gateway" --verify "$verify" --verify-within 6
    if [ -n "$then" ]; then
        uboot_unit_type "bootp; $then"
    elif ! uboot_unit_command 40 "bootp"; then
        check_failed "$name: U-Boot's bootp did not finish: $(cat "$UBOOT_OUTPUT")"
    fi
    if [ "$server" = commission ]; then
        dhcp_server_finish
        expect_eq "$CLI_STATUS" "$status" "$name: commission's exit status"
        # The summary's row, its time of day made a placeholder.
        expect_eq "$(awk -v hw="$UBOOT_MAC" 'tolower($1) == hw {
                if ($4 ~ /^[0-9][0-9]:[0-9][0-9]:[0-9][0-9]$/) $4 = "hh:mm:ss"; print tolower($0) }' "$DHCP_SERVER_OUT")" \
            "$UBOOT_MAC $ip dhcp hh:mm:ss $verified" "$name: the summary's row"
    fi
    if [ -n "$then" ]; then
        # Ctrl+C ends the download, which would otherwise retry for a minute.
        printf '\003' >&"$UBOOT_INPUT"
        uboot_unit_await 20 || check_failed "$name: U-Boot did not come back from '$then': $(cat "$UBOOT_OUTPUT")"
    fi
    uboot_unit_env ipaddr netmask gatewayip >"$NETNS_TMP/env" || check_failed "$name: printenv did not finish"
    expect_file "$NETNS_TMP/env" "ipaddr=$ip"$'\n'"netmask=$mask"$'\n'"gatewayip=$gateway"$'\n' \
        "$name: U-Boot's printenv ipaddr netmask gatewayip"
    [ "$server" = commission ] || dhcp_server_finish
done

netns_stop "$UBOOT_PID"
finish
