#!/usr/bin/env bash
# Each unit's own extras reach real clients: udhcpc, asking for the time server, the TFTP server
# and the boot file besides its usual options, and dhclient, asking for host name, domain, name
# servers and time servers, each show in their scripts' environment exactly the values of their
# units file row; commission's lines name what each was given.
#     commission_extras.sh CLI PEER FD_AUDIT
set -u
source "$(dirname "$0")/commission_lib.sh" "$1" "$2" "$3"
netns_require unshare busybox dhclient

udhcpc_hw=02:00:00:00:00:41 dhclient_hw=02:00:00:00:00:42
cat >"$NETNS_TMP/units.csv" <<CSV
name,mac,ip,mask,gateway,host name,dns,domain,ntp,boot server,boot file,option 43
u41,$udhcpc_hw,192.0.2.41,24,192.0.2.254,unit41,192.0.2.53 192.0.2.54,lab.example,192.0.2.123,192.0.2.9,boards/unit41.img,01:04:c0:00:02:35
u42,$dhclient_hw,192.0.2.42,24,192.0.2.254,unit42,192.0.2.55,site.example,192.0.2.124 192.0.2.125,192.0.2.10,unit42.bin,-
CSV

dir=$NETNS_TMP/clients
mkdir -p "$dir"
# Each client's script writes its environment's values of interest when it takes its lease, to a
# file named in the script: dhclient gives its script a cleared environment.
for name in udhcpc dhclient; do
    cat >"$dir/$name.record" <<SCRIPT
#!/bin/sh
case "\${reason:-\$1}" in
    BOUND | bound) env | grep -E '^(ip|siaddr|boot_file|bootfile|tftp|ntpsrv|hostname|dns|domain|opt43|new_[a-z_]+)=' |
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

# start_client NAME COMMAND...: the client in a private mount and UTS namespace, so that nothing
# it is told reaches the host.
start_client() {
    local name=$1
    shift
    netns_start 40 "$NETNS_UNIT" unshare --mount --uts --propagation private sh -c '
        mount -t tmpfs tmpfs /run || exit 1
        exec "$@"' sh "$@" >"$dir/$name.log" 2>&1
}

commission_start extras --units "$NETNS_TMP/units.csv" --verify none --timeout 40
netns_unit_device "$udhcpc_hw"
start_client udhcpc busybox udhcpc -i "$NETNS_DEVICE" -f -n -q -t 30 -T 1 -s "$dir/udhcpc.record" \
    -O ntpsrv -O tftp -O bootfile
udhcpc_pid=$NETNS_PID
netns_unit_device "$dhclient_hw"
start_client dhclient "$dir/dhclient" -4 -1 -d -cf "$dir/dhclient.conf" -lf "$dir/dhclient.leases" \
    -pf "$dir/dhclient.pid" -sf "$dir/dhclient.record" "$NETNS_DEVICE"
dhclient_pid=$NETNS_PID

for name in udhcpc dhclient; do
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

commission_finish extras
commission_lines extras
expect_eq "$CLI_STATUS" 0 "commission's exit status"
for line in "02:00:00:00:00:41 (u41) configured with 192.0.2.41, host unit41, dns 192.0.2.53 192.0.2.54, domain lab.example, ntp 192.0.2.123, boot boards/unit41.img from 192.0.2.9, option 43 (DHCP)" \
    "02:00:00:00:00:42 (u42) configured with 192.0.2.42, host unit42, dns 192.0.2.55, domain site.example, ntp 192.0.2.124 192.0.2.125, boot unit42.bin from 192.0.2.10 (DHCP)"; do
    grep -qxF "$line" "$NETNS_TMP/extras.lines" || check_failed "no line '$line': $(cat "$NETNS_TMP/extras.lines")"
done
netns_stop "$udhcpc_pid"
netns_stop "$dhclient_pid"

finish
