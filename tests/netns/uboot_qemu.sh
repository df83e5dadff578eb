#!/usr/bin/env bash
# U-Boot in QEMU as the unit: its `bootp` (a DHCPDISCOVER, then a DHCPREQUEST for what was
# offered, bound only on a DHCPACK) takes exactly the address, mask and gateway that the server
# holds for it, as `printenv` shows. With commission, a board then netboots from its units file
# row: `dhcp` sets its boot server, boot file, host name and name server, and `tftpboot` fetches
# that boot file from tftpd-hpa on the admin side, whole (the same CRC32). SERVER is commission (the real test) or dnsmasq (the rig's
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
if [ "$server" = commission ]; then
    netns_require in.tftpd python3
else
    netns_require "$server"
fi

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

if [ "$server" = commission ]; then
    name=netboot
    tftp_root=$NETNS_TMP/tftp
    mkdir -p "$tftp_root/boards"
    # Random, so that only the file itself has its CRC32; tftpd-hpa reads it as its own user.
    head -c 65536 /dev/urandom >"$tftp_root/boards/unit170.img"
    chmod -R a+rX "$tftp_root"
    crc=$(python3 -c 'import sys, zlib; print("%08x" % zlib.crc32(open(sys.argv[1], "rb").read()))' \
        "$tftp_root/boards/unit170.img")
    netns_start 60 "$NETNS_ADMIN" in.tftpd -L -s "$tftp_root" -a "$NETNS_ADMIN_ADDRESS:69" \
        >"$NETNS_TMP/tftpd.out" 2>&1
    tftpd_pid=$NETNS_PID
    cat >"$NETNS_TMP/units.csv" <<CSV
mac,ip,mask,gateway,host name,dns,boot server,boot file
$UBOOT_MAC,192.0.2.53,255.255.255.0,192.0.2.1,unit170,192.0.2.5 192.0.2.6,$NETNS_ADMIN_ADDRESS,boards/unit170.img
CSV
    # A U-Boot variable left from the runs above must not pass for one this run set.
    uboot_unit_command 5 "setenv serverip; setenv bootfile; setenv hostname; setenv dnsip; setenv dnsip2" ||
        check_failed "$name: U-Boot did not clear its variables"
    dhcp_server_start commission 60 "" "" "" "" --units "$NETNS_TMP/units.csv" --verify none
    uboot_unit_command 40 "dhcp" || check_failed "$name: U-Boot's dhcp did not finish: $(cat "$UBOOT_OUTPUT")"
    dhcp_server_finish
    expect_eq "$CLI_STATUS" 0 "$name: commission's exit status"
    # The one name column, host name, names the unit too.
    line="${UBOOT_MAC^^} (unit170) configured with 192.0.2.53, host unit170, dns 192.0.2.5 192.0.2.6,"
    line+=" boot boards/unit170.img from $NETNS_ADMIN_ADDRESS (DHCP)"
    grep -qxF "$line" <(cut -d" " -f2- "$DHCP_SERVER_ERR") ||
        check_failed "$name: no line '$line': $(cat "$DHCP_SERVER_ERR")"
    uboot_unit_env ipaddr serverip bootfile hostname dnsip >"$NETNS_TMP/env" ||
        check_failed "$name: printenv did not finish"
    expect_file "$NETNS_TMP/env" "$(printf '%s\n' ipaddr=192.0.2.53 "serverip=$NETNS_ADMIN_ADDRESS" \
        bootfile=boards/unit170.img hostname=unit170 dnsip=192.0.2.5)"$'\n' "$name: U-Boot's printenv after dhcp"
    if uboot_unit_command 30 'tftpboot ${loadaddr} ${bootfile} && crc32 ${loadaddr} ${filesize}'; then
        expect_eq "$(sed -n 's/.*==> \([0-9a-f]\{8\}\).*/\1/p' "$UBOOT_OUTPUT")" "$crc" \
            "$name: the CRC32 of what tftpboot fetched ($(cat "$UBOOT_OUTPUT"))"
    else
        check_failed "$name: tftpboot did not finish: $(cat "$UBOOT_OUTPUT" "$NETNS_TMP/tftpd.out")"
    fi
    netns_stop "$tftpd_pid"
fi

netns_stop "$UBOOT_PID"
finish
