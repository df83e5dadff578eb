#!/usr/bin/env bash
# Each unit's own extras reach real clients: udhcpc, asking for the time server, the TFTP server
# and the boot file besides its usual options, and dhclient, asking for host name, domain, name
# servers and time servers, each show in their scripts' environment exactly the values of their
# units file row; so do two BOOTP clients, which ask for nothing and get them in the vendor area,
# siaddr and file: klibc's ipconfig in the file it writes, dhcpcd in its script's environment.
# dhcpcd over DHCP, which does not ask for the time server, gets none on the wire unless a raw
# option 42 column forces it. commission's lines name what each was given.
#     commission_extras.sh CLI PEER FD_AUDIT
set -u
source "$(dirname "$0")/commission_lib.sh" "$1" "$2" "$3"
netns_require unshare busybox dhclient dhcpcd tshark
ipconfig=/usr/lib/klibc/bin/ipconfig
[ -x "$ipconfig" ] || netns_skip "needs $ipconfig (package klibc-utils)"

udhcpc_hw=02:00:00:00:00:41 dhclient_hw=02:00:00:00:00:42 ipconfig_hw=02:00:00:00:00:43
dhcpcd_bootp_hw=02:00:00:00:00:44 dhcpcd_hw=02:00:00:00:00:45 dhcpcd_forced_hw=02:00:00:00:00:46
cat >"$NETNS_TMP/units.csv" <<CSV
name,mac,ip,mask,gateway,host name,dns,domain,ntp,boot server,boot file,option 43,option 42
u41,$udhcpc_hw,192.0.2.41,24,192.0.2.254,unit41,192.0.2.53 192.0.2.54,lab.example,192.0.2.123,192.0.2.9,boards/unit41.img,01:04:c0:00:02:35,
u42,$dhclient_hw,192.0.2.42,24,192.0.2.254,unit42,192.0.2.55,site.example,192.0.2.124 192.0.2.125,192.0.2.10,unit42.bin,-,
u43,$ipconfig_hw,192.0.2.43,24,192.0.2.254,unit43,192.0.2.56 192.0.2.57,boot.example,,192.0.2.11,pxe/unit43.krn,,
u44,$dhcpcd_bootp_hw,192.0.2.44,24,192.0.2.254,unit44,192.0.2.58,bootp.example,192.0.2.126,192.0.2.12,unit44.img,,
u45,$dhcpcd_hw,192.0.2.45,24,192.0.2.254,unit45,192.0.2.59,dhcp.example,192.0.2.127,,,,
u46,$dhcpcd_forced_hw,192.0.2.46,24,192.0.2.254,unit46,,,,,,,c0:00:02:80
CSV

dir=$NETNS_TMP/clients
mkdir -p "$dir"
# Each client's script writes its environment's values of interest when it takes its lease, to a
# file named in the script: dhclient gives its script a cleared environment.
for name in udhcpc dhclient dhcpcd-bootp dhcpcd dhcpcd-forced; do
    cat >"$dir/$name.record" <<SCRIPT
#!/bin/sh
case "\${reason:-\$1}" in
    BOUND | REBOOT | bound) env | grep -E '^(ip|siaddr|boot_file|bootfile|tftp|ntpsrv|hostname|dns|domain|opt43|new_[a-z_]+)=' |
        LC_ALL=C sort >"$dir/$name.env" ;;
esac
exit 0
SCRIPT
    chmod 755 "$dir/$name.record"
done
cat >"$dir/dhclient.conf" <<'CONF'
timeout 30;
retry 1;
initial-interval 1;
request subnet-mask, routers, host-name, domain-name, domain-name-servers, ntp-servers;
CONF
cp "$(command -v dhclient)" "$dir/dhclient"

# dhcpcd asks for BOOTP when told so, and otherwise for the options its stock configuration names,
# which leave out the time server.
printf 'noipv4ll\nnoarp\noption host_name, domain_name_servers, domain_name\n' >"$dir/dhcpcd.conf"
printf 'bootp\nnoipv4ll\nnoarp\n' >"$dir/dhcpcd-bootp.conf"

# start_client NAME HW COMMAND...: the client on a device of its own with the hardware address HW,
# in a private mount and UTS namespace, so that nothing it is told reaches the host. "DEVICE" in
# COMMAND stands for the device.
start_client() {
    local name=$1
    netns_unit_device "$2"
    shift 2
    netns_start 40 "$NETNS_UNIT" unshare --mount --uts --propagation private sh -c '
        mount -t tmpfs tmpfs /run && mkdir /run/dhcpcd || exit 1
        if [ -d /var/lib/dhcpcd ]; then mount -t tmpfs tmpfs /var/lib/dhcpcd || exit 1; fi
        exec "$@"' sh "${@/#DEVICE/$NETNS_DEVICE}" >"$dir/$name.log" 2>&1
    client_pids+=("$NETNS_PID")
}
client_pids=()

# Every DHCP and BOOTP packet on the admin side, decoded as it goes by, to see what was sent rather
# than what a client made of it: hardware address, op, DHCP message type, options, option 55.
netns_start 60 "$NETNS_ADMIN" tshark -i "$NETNS_ADMIN_IF" -n -l -f "udp port 67 or udp port 68" -T fields \
    -E separator='|' -e dhcp.hw.mac_addr -e dhcp.type -e dhcp.option.dhcp -e dhcp.option.type \
    -e dhcp.option.request_list_item >"$NETNS_TMP/decoded" 2>"$NETNS_TMP/tshark.err"
tshark_pid=$NETNS_PID
netns_await_text "$NETNS_TMP/tshark.err" "Capturing on" 30 ||
    netns_fail "tshark never started capturing: $(cat "$NETNS_TMP/tshark.err")"

commission_start extras --units "$NETNS_TMP/units.csv" --verify none --timeout 40
start_client udhcpc "$udhcpc_hw" busybox udhcpc -i DEVICE -f -n -q -t 30 -T 1 -s "$dir/udhcpc.record" \
    -O ntpsrv -O tftp -O bootfile
start_client dhclient "$dhclient_hw" "$dir/dhclient" -4 -1 -d -cf "$dir/dhclient.conf" -lf "$dir/dhclient.leases" \
    -pf "$dir/dhclient.pid" -sf "$dir/dhclient.record" DEVICE
# ipconfig runs no script: what it was told is the file it leaves in its own /run.
start_client ipconfig "$ipconfig_hw" sh -c '"$0" -c bootp -t 30 -d "$1" && cp "/run/net-$1.conf" "$2"' \
    "$ipconfig" DEVICE "$dir/ipconfig.env"
for name in dhcpcd-bootp dhcpcd dhcpcd-forced; do
    hw_name=${name//-/_}_hw
    config=$dir/dhcpcd.conf
    [ "$name" = dhcpcd-bootp ] && config=$dir/dhcpcd-bootp.conf
    start_client "$name" "${!hw_name}" dhcpcd -f "$config" -4 -B -d -c "$dir/$name.record" -t 30 DEVICE
done

for name in udhcpc dhclient ipconfig dhcpcd-bootp dhcpcd dhcpcd-forced; do
    left=600
    until [ -s "$dir/$name.env" ] || [ "$left" -eq 0 ]; do
        sleep 0.05
        left=$((left - 1))
    done
    [ -s "$dir/$name.env" ] || check_failed "$name never took a lease: $(cat "$dir/$name.log")"
done

expect_eq "$(cat "$dir/udhcpc.env" 2>/dev/null)" "$(cat <<ENV
boot_file=boards/unit41.img
bootfile=boards/unit41.img
dns=192.0.2.53 192.0.2.54
domain=lab.example
hostname=unit41
ip=192.0.2.41
ntpsrv=192.0.2.123
opt43=0104c0000235
siaddr=192.0.2.9
tftp=192.0.2.9
ENV
)" "what udhcpc was told"
expect_eq "$(grep -E '^new_(host_name|domain_name|domain_name_servers|ntp_servers|next_server|filename|ip_address)=' \
    "$dir/dhclient.env" 2>/dev/null)" "$(cat <<ENV
new_domain_name=site.example
new_domain_name_servers=192.0.2.55
new_filename=unit42.bin
new_host_name=unit42
new_ip_address=192.0.2.42
new_next_server=192.0.2.10
new_ntp_servers=192.0.2.124 192.0.2.125
ENV
)" "what dhclient was told"

expect_eq "$(grep -E '^(DEVICE|PROTO|IPV4ADDR|IPV4NETMASK|IPV4GATEWAY|IPV4DNS0|IPV4DNS1|HOSTNAME|DNSDOMAIN|ROOTSERVER|filename)=' \
    "$dir/ipconfig.env" 2>/dev/null)" "$(cat <<ENV
DEVICE='wdev2'
PROTO='bootp'
IPV4ADDR='192.0.2.43'
IPV4NETMASK='255.255.255.0'
IPV4GATEWAY='192.0.2.254'
IPV4DNS0='192.0.2.56'
IPV4DNS1='192.0.2.57'
HOSTNAME='unit43'
DNSDOMAIN='boot.example'
ROOTSERVER='192.0.2.11'
filename='pxe/unit43.krn'
ENV
)" "what ipconfig was told"
named='^new_(host_name|domain_name|domain_name_servers|ntp_servers|ip_address)='
expect_eq "$(grep -E "$named" "$dir/dhcpcd-bootp.env" 2>/dev/null)" "$(cat <<ENV
new_domain_name=bootp.example
new_domain_name_servers=192.0.2.58
new_host_name=unit44
new_ip_address=192.0.2.44
new_ntp_servers=192.0.2.126
ENV
)" "what dhcpcd was told by BOOTP"
expect_eq "$(grep -E "$named" "$dir/dhcpcd.env" 2>/dev/null)" "$(cat <<ENV
new_domain_name=dhcp.example
new_domain_name_servers=192.0.2.59
new_host_name=unit45
new_ip_address=192.0.2.45
ENV
)" "what dhcpcd was told unforced"
expect_eq "$(grep -E "$named" "$dir/dhcpcd-forced.env" 2>/dev/null)" \
    "new_host_name=unit46"$'\n'"new_ip_address=192.0.2.46"$'\n'"new_ntp_servers=192.0.2.128" \
    "what dhcpcd was told with option 42 forced"

# On the wire: dhcpcd's requests leave 42 out of option 55; the server's replies to it carry 42
# only for the unit whose row forces it.
for hw in "$dhcpcd_hw" "$dhcpcd_forced_hw"; do
    netns_await_text "$NETNS_TMP/decoded" "$hw|2|5|" 10 || check_failed "tshark saw no DHCPACK to $hw"
done
netns_stop "$tshark_pid"
# wire_counts HW: how many requests asked for 42, replies there were, and replies carried 42.
wire_counts() {
    awk -F'|' -v hw="$1" '$1 == hw || index($1, hw ",") == 1 {
            asked = "," $5 ","; options = "," $4 ","
            if ($2 == 1 && asked ~ /,42,/) requests_with++
            if ($2 == 2) { replies++; if (options ~ /,42,/) replies_with++ }
        }
        END { printf "%d asked, %d replies, %d with 42\n", requests_with, replies, replies_with }' "$NETNS_TMP/decoded"
}
[[ $(wire_counts "$dhcpcd_hw") =~ ^0\ asked,\ [1-9][0-9]*\ replies,\ 0\ with\ 42$ ]] ||
    check_failed "unforced dhcpcd on the wire: $(wire_counts "$dhcpcd_hw"): $(cat "$NETNS_TMP/decoded")"
counts=$(wire_counts "$dhcpcd_forced_hw")
replies=${counts#*asked, }
replies=${replies%% replies*}
[ "$replies" -gt 0 ] && [ "$counts" = "0 asked, $replies replies, $replies with 42" ] ||
    check_failed "dhcpcd with option 42 forced on the wire: $counts: $(cat "$NETNS_TMP/decoded")"

commission_finish extras
commission_lines extras
expect_eq "$CLI_STATUS" 0 "commission's exit status"
for line in "02:00:00:00:00:41 (u41) configured with 192.0.2.41, host unit41, dns 192.0.2.53 192.0.2.54, domain lab.example, ntp 192.0.2.123, boot boards/unit41.img from 192.0.2.9, option 43 (DHCP)" \
    "02:00:00:00:00:42 (u42) configured with 192.0.2.42, host unit42, dns 192.0.2.55, domain site.example, ntp 192.0.2.124 192.0.2.125, boot unit42.bin from 192.0.2.10 (DHCP)" \
    "02:00:00:00:00:43 (u43) configured with 192.0.2.43, host unit43, dns 192.0.2.56 192.0.2.57, domain boot.example, boot pxe/unit43.krn from 192.0.2.11 (BOOTP)" \
    "02:00:00:00:00:44 (u44) configured with 192.0.2.44, host unit44, dns 192.0.2.58, domain bootp.example, ntp 192.0.2.126, boot unit44.img from 192.0.2.12 (BOOTP)" \
    "02:00:00:00:00:45 (u45) configured with 192.0.2.45, host unit45, dns 192.0.2.59, domain dhcp.example, ntp 192.0.2.127 (DHCP)" \
    "02:00:00:00:00:46 (u46) configured with 192.0.2.46, host unit46, option 42 (DHCP)"; do
    grep -qxF "$line" "$NETNS_TMP/extras.lines" || check_failed "no line '$line': $(cat "$NETNS_TMP/extras.lines")"
done
for pid in "${client_pids[@]}"; do
    netns_stop "$pid"
done

finish
