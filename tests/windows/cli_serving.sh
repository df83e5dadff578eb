#!/usr/bin/env bash
# wrenset-cli.exe listen and commission under Wine, with real clients as the units, as the Linux
# namespace tests run the Linux build (listen_clients.sh, commission_clients.sh): the same lines,
# the same fields and the same summary, which the Linux build's own run beside it shows where
# no client takes part; and two units probed together, one without an agent. One Wine prefix
# serves the whole script.
#     cli_serving.sh CLI_EXE LINUX_CLI
set -u
WRENSET_CLI_EXE=$1
WRENSET_LINUX_CLI=$2
for _file in "$WRENSET_CLI_EXE" "$WRENSET_LINUX_CLI"; do
    [ -f "$_file" ] || { echo "FAIL: no such file '$_file' (arguments: CLI_EXE LINUX_CLI)" >&2; exit 1; }
done
# Some runs start in another folder.
WRENSET_CLI_EXE=$(realpath "$WRENSET_CLI_EXE")
WRENSET_LINUX_CLI=$(realpath "$WRENSET_LINUX_CLI")
here=$(dirname "$0")
source "$here/../netns/netns.sh"
source "$here/../netns/checks.sh"
source "$here/../netns/snmpd_unit.sh"

netns_require wine wineserver ss snmpd dhclient dhcpcd busybox jq unshare dhcrelay
netns_setup
# The Linux build counts an answer at an address only on a neighbour entry confirmed since its
# look's probe, and its run follows the Windows build's, which leaves the entries fresh: the admin
# side takes a quiet neighbour for stale after 1 to 3 s and asks it again after 1 s (instead of
# 15 to 45 s and 5 s), so that they are confirmed anew in seconds.
ip netns exec "$NETNS_ADMIN" sysctl -q -w "net.ipv4.neigh.$NETNS_ADMIN_IF.base_reachable_time_ms=2000" \
    "net.ipv4.neigh.$NETNS_ADMIN_IF.delay_first_probe_time=1"
source "$here/../netns/dhcp_client_units.sh"
source "$here/wine_lib.sh"
wine_require
wine_prefix "$NETNS_ADMIN"

# run NAME ARGS...: wrenset-cli.exe ARGS in the admin namespace, returned once its port-67
# socket exists; sets CLI_PID. Output in $NETNS_TMP/NAME.out and NAME.err.
run() {
    local name=$1
    shift
    wine_start 120 "$NETNS_ADMIN" "$name" "$WRENSET_CLI_EXE" "$@"
    CLI_PID=$WINE_PID
    wine_await_socket "$NETNS_ADMIN" 67 30 || netns_fail "$name: no socket on port 67: $(cat "$NETNS_TMP/$name.err")"
}

# finish_run NAME: waits for the run to end; sets CLI_STATUS. Its output, checked for CR LF line
# ends, is left with LF ends, as the Linux build's.
finish_run() {
    CLI_STATUS=0
    netns_wait "$CLI_PID" 40 || CLI_STATUS=$?
    [ "$CLI_STATUS" -ne 124 ] || check_failed "$1: wrenset-cli.exe did not end in time"
    wine_crlf "$NETNS_TMP/$1.out" "$NETNS_TMP/$1.err"
}

# The local time that starts each line of a run.
LINE_TIME='[0-9]{2}:[0-9]{2}:[0-9]{2} '

# lines NAME: the run's standard error without the local times and the progress lines.
lines() {
    sed -E "s/^$LINE_TIME//" "$NETNS_TMP/$1.err" | grep -vE '^Waiting for [0-9]+ of' >"$NETNS_TMP/$1.lines"
}

# 1. listen hears dhclient and udhcpc: each one's hardware address, kind, interface, host name
# and vendor class, in JSON and in words; Ctrl+C (Wine's CTRL_C_EVENT) ends it with status 0,
# since a request was heard, as on Linux.
listen_clients=(dhclient udhcpc)
for form in json human; do
    args=()
    [ "$form" = human ] || args=(--json)
    run "listen-$form" listen "${args[@]}"
    netns_await_text "$NETNS_TMP/listen-$form.err" "Listening on UDP port 67" 20 ||
        netns_fail "$form: listen never said it listens: $(cat "$NETNS_TMP/listen-$form.err")"
    n=0
    for client in "${listen_clients[@]}"; do
        n=$((n + 1))
        hw=$(printf '02:00:00:00:5e:%02x' "$n")
        client_unit_start "$client" "$hw" 20
        heard=" ${hw^^} "
        [ "$form" = human ] || heard="\"hw\":\"${hw^^}\""
        netns_await_text "$NETNS_TMP/listen-$form.out" "$heard" 15 ||
            check_failed "$form: listen never heard $client ($hw): $(tail -n 3 "$NETNS_TMP/clients/$client.log")"
        netns_stop "$CLIENT_PID"
    done
    kill -INT "$CLI_PID"
    finish_run "listen-$form"
    expect_eq "$CLI_STATUS" 0 "listen $form: exit status after Ctrl+C"
    expect_file "$NETNS_TMP/listen-$form.err" "Listening on UDP port 67; nothing is sent. Ctrl+C ends."$'\n' \
        "listen $form: standard error"
    n=0
    for client in "${listen_clients[@]}"; do
        n=$((n + 1))
        hw=$(printf '02:00:00:00:5e:%02x' "$n")
        hw=${hw^^}
        host=$(client_unit_host_name "$client")
        vendor=$(client_unit_vendor_class "$client")
        if [ "$form" = json ]; then
            line=$(jq -c --arg hw "$hw" 'select(.hw == $hw)' "$NETNS_TMP/listen-json.out" | head -n 1)
            [ -n "$line" ] || { check_failed "json: no line for $client"; continue; }
            expect_eq "$(jq -r '[.kind, .interface, .ciaddr, .giaddr, .hostname, .vendor_class] | join(" ")' <<<"$line")" \
                "DHCPDISCOVER $NETNS_ADMIN_IF 0.0.0.0 0.0.0.0 $host $vendor" "json: $client's fields"
            jq -e '(.xid | test("^0x[0-9a-f]{8}$")) and (.length >= 300) and (has("reason") | not)
                   and (.time | test("^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}[.][0-9]{3}Z$"))' \
                <<<"$line" >/dev/null || check_failed "json: $client's time, xid or length: $line"
        else
            pattern="^[0-9]{2}:[0-9]{2}:[0-9]{2}[.][0-9]{3} $NETNS_ADMIN_IF $hw DHCPDISCOVER xid 0x[0-9a-f]{8} length [0-9]+"
            pattern+=".* vendor \"$vendor\" host \"$host\""
            grep -qE -- "$pattern" "$NETNS_TMP/listen-human.out" ||
                check_failed "human: no line for $client like '$pattern': $(grep -F " $hw " "$NETNS_TMP/listen-human.out" | head -n 1)"
        fi
    done
done

# 2. commission serves three units on the link, each a real client on a device of its own, and a
# fourth behind ISC dhcrelay, on a far link (198.51.100.0/24) of a namespace beyond the relay's;
# each is verified by an snmpd at the address it was given. The run ends by itself with the
# summary that the Linux build prints.
relay="${NETNS_UNIT/wrenset-unit-/wrenset-relay-}" far="${NETNS_UNIT/wrenset-unit-/wrenset-far-}"
NETNS_NAMES+=("$relay" "$far")
ip netns add "$relay" && ip netns add "$far" || netns_fail "cannot add the relay's namespaces"
# The relay's end on the server's link is a device on the unit end, moved into its namespace.
ip -n "$NETNS_UNIT" link add link "$NETNS_UNIT_IF" name wrelay0 address 02:00:00:00:00:fe type macvlan mode bridge &&
    ip -n "$NETNS_UNIT" link set wrelay0 netns "$relay" &&
    ip -n "$relay" link add wrelay1 type veth peer name wfar0 netns "$far" || netns_fail "cannot add the relay's links"
ip -n "$relay" addr add 192.0.2.2/24 dev wrelay0
ip -n "$relay" addr add 198.51.100.1/24 dev wrelay1
for link in "$relay lo" "$relay wrelay0" "$relay wrelay1" "$far lo" "$far wfar0"; do
    ip -n "${link% *}" link set "${link#* }" up
done
ip netns exec "$relay" sysctl -q -w net.ipv4.ip_forward=1 >/dev/null
ip -n "$NETNS_ADMIN" route add 198.51.100.0/24 via 192.0.2.2
netns_start 120 "$relay" dhcrelay -4 -d -a -D -id wrelay1 -iu wrelay0 -pf "$NETNS_TMP/dhcrelay.pid" \
    "$NETNS_ADMIN_ADDRESS" >"$NETNS_TMP/dhcrelay.out" 2>&1
netns_await_text "$NETNS_TMP/dhcrelay.out" "Sending on   LPF/wrelay1" 10 ||
    netns_fail "dhcrelay never started: $(cat "$NETNS_TMP/dhcrelay.out")"

# client | hardware address | address | protocol | name
units=(
    "udhcpc|02:00:00:00:00:41|192.0.2.41|DHCP|hall 1"
    "dhcpcd-bootp|02:00:00:00:00:42|192.0.2.42|BOOTP|"
    "dhclient|02:00:00:00:00:43|192.0.2.43|DHCP|hall 3"
    "relayed|02:00:00:00:00:44|198.51.100.50|DHCP|far"
)
{
    echo "hw,ip,mask,gateway,name"
    for row in "${units[@]}"; do
        IFS='|' read -r client hw ip protocol name <<<"$row"
        if [ "$client" = relayed ]; then
            echo "$hw,$ip,255.255.255.0,198.51.100.1,$name"
        else
            echo "$hw,$ip,255.255.255.0,192.0.2.1,$name"
        fi
    done
} >"$NETNS_TMP/units.csv"
declare -A device_of
run serve commission --units "$NETNS_TMP/units.csv" --verify-within 60
netns_await_text "$NETNS_TMP/serve.err" "Serving 4 units" 20 || netns_fail "commission never served: $(cat "$NETNS_TMP/serve.err")"
for row in "${units[@]}"; do
    IFS='|' read -r client hw ip protocol name <<<"$row"
    printf '#!/bin/sh\ncase "${reason:-$1}" in BOUND | bound) echo "ip=${new_ip_address:-$ip}" >>"%s" ;; esac\nexit 0\n' \
        "$NETNS_TMP/told-$client" >"$NETNS_TMP/record-$client"
    chmod 755 "$NETNS_TMP/record-$client"
    if [ "$client" = relayed ]; then
        ip -n "$far" link set dev wfar0 address "$hw"
        netns_start 90 "$far" busybox udhcpc -i wfar0 -f -n -t 30 -T 1 -s "$NETNS_TMP/record-$client" \
            >"$NETNS_TMP/relayed.log" 2>&1
    else
        netns_unit_device "$hw"
        device_of[$client]=$NETNS_DEVICE
        client_unit_start "$client" "$hw" 90 "$NETNS_TMP/record-$client" "$NETNS_DEVICE"
    fi
done
for row in "${units[@]}"; do
    IFS='|' read -r client hw ip protocol name <<<"$row"
    if ! netns_await_text "$NETNS_TMP/told-$client" "ip=" 40; then
        check_failed "$client never took a lease"
        continue
    fi
    expect_eq "$(head -n 1 "$NETNS_TMP/told-$client")" "ip=$ip" "what $client was told"
    if [ "$client" = relayed ]; then
        ip -n "$far" addr add "$ip/24" dev wfar0
        ip -n "$far" route add default via 198.51.100.1
        NETNS_UNIT=$far snmpd_unit_start 90 "$ip" public "snmpd-$client" || check_failed "snmpd at $ip did not start"
    else
        # dhcpcd gives its device the address itself.
        ip -n "$NETNS_UNIT" addr replace "$ip/24" dev "${device_of[$client]}"
        snmpd_unit_start 90 "$ip" public "snmpd-$client" || check_failed "snmpd at $ip did not start"
    fi
done
finish_run serve
lines serve
expect_eq "$CLI_STATUS" 0 "serve: exit status"
summary=$(sed -E 's/ [0-9]{2}:[0-9]{2}:[0-9]{2} / TIME /' "$NETNS_TMP/serve.out" | tr -s ' ')
expected="HARDWARE ADDRESS ADDRESS PROTOCOL CONFIGURED VERIFIED NAME"
for row in "${units[@]}"; do
    IFS='|' read -r client hw ip protocol name <<<"$row"
    verified=active
    [ "$client" != relayed ] || verified="active (behind a router: sender not checked)"
    expected+=$'\n'"${hw^^} $ip $protocol TIME $verified${name:+ $name}"
    unit="${hw^^}${name:+ ($name)}"
    grep -qxF "$unit configured with $ip ($protocol)" "$NETNS_TMP/serve.lines" ||
        check_failed "serve: no line saying $unit was configured: $(cat "$NETNS_TMP/serve.lines")"
    grep -qxF "$unit at $ip is active" "$NETNS_TMP/serve.lines" ||
        check_failed "serve: no line saying $unit is active: $(cat "$NETNS_TMP/serve.lines")"
done
expected+=$'\n'"Done: 4 of 4 configured, 4 active."
expect_eq "$summary" "$expected" "serve: the summary"
grep -qxF "Offered 198.51.100.50 to 02:00:00:00:00:44 (far) on $NETNS_ADMIN_IF through the relay 198.51.100.1" \
    "$NETNS_TMP/serve.lines" ||
    check_failed "serve: no offer through the relay: $(grep -F 02:00:00:00:00:44 "$NETNS_TMP/serve.lines")"

# linux_run NAME ARGS...: the Linux build's wrenset-cli ARGS in the admin namespace, to its end;
# sets LINUX_STATUS.
linux_run() {
    local name=$1
    shift
    netns_start 60 "$NETNS_ADMIN" "$WRENSET_LINUX_CLI" "$@" >"$NETNS_TMP/$name.out" 2>"$NETNS_TMP/$name.err"
    LINUX_STATUS=0
    netns_wait "$NETNS_PID" 60 || LINUX_STATUS=$?
}

# The summary without its times, which differ between two runs, and with LF line ends.
timeless() {
    tr -d '\r' <"$NETNS_TMP/$1.out" | sed -E 's/ [0-9]{2}:[0-9]{2}:[0-9]{2} / TIME /' | tr -s ' '
}

# 3. The same three units again, verified by ping (IcmpSendEcho2): at start the address check
# finds each one at its address (Windows' neighbour table, read by GetIpNetTable2), so each is
# already configured, and its echo reply makes it active; the run ends by itself as the Linux
# build's does. The Linux build's ICMP datagram socket needs ping_group_range, which is opened
# to it only after the Windows build's run: that one needs nothing of it.
head -n 4 "$NETNS_TMP/units.csv" >"$NETNS_TMP/direct.csv"
# Served on the named adapter, its name typed in another case, which Windows' names allow.
ping=(commission --units "$NETNS_TMP/direct.csv" --verify ping --timeout 30)
run ping-windows "${ping[@]}" --interface "${NETNS_ADMIN_IF^^}"
finish_run ping-windows
lines ping-windows
expect_eq "$(head -n 2 "$NETNS_TMP/ping-windows.lines")" \
    "Serving 3 units on UDP port 67, interface ${NETNS_ADMIN_IF^^}; verifying by ping
wrenset-cli: interface changes are not followed on this system: if the adapter of ${NETNS_ADMIN_IF^^} is unplugged and plugged in again, start the command again" \
    "ping: the first lines"
ip netns exec "$NETNS_ADMIN" sysctl -q -w net.ipv4.ping_group_range="0 0" >/dev/null
linux_run ping-linux "${ping[@]}" --interface "$NETNS_ADMIN_IF"
expect_eq "$CLI_STATUS $LINUX_STATUS" "0 0" "ping: exit status, and the Linux build's"
expect_eq "$(timeless ping-windows)" "$(timeless ping-linux)" "ping: the summary beside the Linux build's"
expect_eq "$(grep -c ' is active$' "$NETNS_TMP/ping-windows.lines")" 3 "ping: the units found active"
expect_eq "$(tail -n 1 "$NETNS_TMP/ping-windows.out")" "Done: 3 of 3 configured, 3 active." "ping: the end line"

# 4. Ctrl+C while a unit is waited for: exit 130, after the summary, as on Linux; and the report
# written under a name that is not ASCII (a UTF-8 argument, a UTF-16 path for Windows; Z: is
# Wine's drive of the whole file system), as the Linux build writes it.
stopped=(commission --hw 02:00:00:00:00:99 --ip 192.0.2.99 --mask 255.255.255.0 --gateway 192.0.2.1 --verify none)
run interrupted "${stopped[@]}" --report "Z:$NETNS_TMP/rapport-"$'\xc3\xa9'".csv"
netns_await_text "$NETNS_TMP/interrupted.err" "Serving 1 unit" 20 || netns_fail "Ctrl+C: commission never served"
kill -INT "$CLI_PID"
finish_run interrupted
expect_eq "$CLI_STATUS" 130 "Ctrl+C: exit status"
expect_eq "$(tail -n 1 "$NETNS_TMP/interrupted.out")" "Interrupted: 0 of 1 configured." "Ctrl+C: the end line"
netns_start 60 "$NETNS_ADMIN" "$WRENSET_LINUX_CLI" "${stopped[@]}" --report "$NETNS_TMP/report-linux.csv" \
    >"$NETNS_TMP/interrupted-linux.out" \
    2>"$NETNS_TMP/interrupted-linux.err"
linux_pid=$NETNS_PID
netns_await_text "$NETNS_TMP/interrupted-linux.err" "Serving 1 unit" 20 || netns_fail "Ctrl+C: the Linux build never served"
# To the run itself: timeout would pass it on to the whole process group as well.
kill -INT "$(ps -o pid= --ppid "$linux_pid" | tr -d ' ')"
LINUX_STATUS=0
netns_wait "$linux_pid" 20 || LINUX_STATUS=$?
expect_eq "$LINUX_STATUS" 130 "Ctrl+C: the Linux build's exit status"
expect_eq "$(timeless interrupted)" "$(timeless interrupted-linux)" "Ctrl+C: the summary beside the Linux build's"
cmp "$NETNS_TMP/rapport-"$'\xc3\xa9'".csv" "$NETNS_TMP/report-linux.csv" >&2 ||
    check_failed "Ctrl+C: the report differs from the Linux build's"
grep -q '^02:00:00:00:00:99,192.0.2.99,' "$NETNS_TMP/report-linux.csv" || check_failed "Ctrl+C: the Linux build's report has no row"
expect_eq "$(ls "$NETNS_TMP" | grep -c '[.]new-')" 0 "Ctrl+C: files left beside the reports"

# 5. The units file through Windows' own file calls, beside the Linux build: one that is not
# there, a folder, and the units from standard input (a pipe), each as the Linux build reads it.
mkdir "$NETNS_TMP/folder"
printf '02:00:00:00:00:98,192.0.2.98\r\n02:00:00:00:00:99,192.0.2.99\r\n' >"$NETNS_TMP/piped.csv"
# name | --units | standard input
while IFS='|' read -r name units input; do
    for build in windows linux; do
        program=("$WRENSET_LINUX_CLI")
        [ "$build" = linux ] || program=(env "${WINE_ENV[@]}" wine "$WRENSET_CLI_EXE")
        status=0
        (cd "$NETNS_TMP" && timeout 60 ip netns exec "$NETNS_ADMIN" "${program[@]}" commission --units "$units" \
            --mask 255.255.255.0 --gateway 192.0.2.1 --verify none --timeout 1 <"$input" \
            >"$NETNS_TMP/$name-$build.out" 2>"$NETNS_TMP/$name-$build.err") || status=$?
        echo "$status" >"$NETNS_TMP/$name-$build.status"
        tr -d '\r' <"$NETNS_TMP/$name-$build.err" | sed -E "s/^$LINE_TIME//" >"$NETNS_TMP/$name-$build.lines"
    done
    expect_eq "$(cat "$NETNS_TMP/$name-windows.status")" "$(cat "$NETNS_TMP/$name-linux.status")" "$name: exit status"
    expect_eq "$(cat "$NETNS_TMP/$name-windows.lines")" "$(cat "$NETNS_TMP/$name-linux.lines")" "$name: standard error"
    expect_eq "$(timeless "$name-windows")" "$(timeless "$name-linux")" "$name: the summary"
done <<ROWS
missing|missing.csv|/dev/null
folder|folder|/dev/null
piped|-|$NETNS_TMP/piped.csv
ROWS
expect_eq "$(grep -c 'never asked' "$NETNS_TMP/piped-windows.out")" 2 "piped: the units read from standard input"
grep -qxF "wrenset-cli: cannot read the units file 'missing.csv': No such file or directory" "$NETNS_TMP/missing-windows.lines" ||
    check_failed "missing: $(cat "$NETNS_TMP/missing-windows.lines")"

# 6. Two units at their addresses, verified through the one probe socket: one runs snmpd, the
# other has no agent, so that its kernel answers every probe with ICMP port unreachable. Found at
# start, both are probed together; the unit with the agent ends active whichever row comes first,
# and no send is told as failed. Windows names the agent-less unit's error in a receive (no_agent,
# as the Linux build says); Wine 8 leaves SIO_UDP_CONNRESET a stub and reports no ICMP error at
# all, so there it reads as a unit that answers at its address but not to SNMP (or, when the
# neighbour table's look could not confirm it in time, as one that does not answer). The rest of
# the summary is the Linux build's.
healthy_hw=02:00:00:00:00:71 healthy_ip=192.0.2.71 agentless_hw=02:00:00:00:00:72 agentless_ip=192.0.2.72
netns_unit_device "$healthy_hw" "$healthy_ip/24"
netns_unit_device "$agentless_hw" "$agentless_ip/24"
snmpd_unit_start 120 "$healthy_ip" public snmpd-shared || check_failed "snmpd at $healthy_ip did not start"
printf '%s,%s\n' "$agentless_hw" "$agentless_ip" "$healthy_hw" "$healthy_ip" >"$NETNS_TMP/agentless-first.csv"
printf '%s,%s\n' "$healthy_hw" "$healthy_ip" "$agentless_hw" "$agentless_ip" >"$NETNS_TMP/healthy-first.csv"
agentless_row="${agentless_hw^^} $agentless_ip - already not active" no_agent="up, but no SNMP agent (port unreachable)"
no_snmp_answer="answers at its address, but not to SNMP: a wrong community, or an agent that drops the request"
for first in agentless healthy; do
    shared=(commission --units "$NETNS_TMP/$first-first.csv" --mask 255.255.255.0 --gateway 192.0.2.1 --verify-within 6)
    run "$first-windows" "${shared[@]}"
    finish_run "$first-windows"
    lines "$first-windows"
    linux_run "$first-linux" "${shared[@]}"
    expect_eq "$CLI_STATUS $LINUX_STATUS" "1 1" "$first first: exit status, and the Linux build's"
    grep -qx "${healthy_hw^^} at $healthy_ip is active" "$NETNS_TMP/$first-windows.lines" ||
        check_failed "$first first: the unit with the agent is not active: $(cat "$NETNS_TMP/$first-windows.lines")"
    ! grep -E "failed|Unrecognized Error" "$NETNS_TMP/$first-windows.lines" ||
        check_failed "$first first: a send was told as failed"
    row=$(timeless "$first-windows" | grep "^${agentless_hw^^} ")
    [ "$row" = "$agentless_row $no_agent" ] || [ "$row" = "$agentless_row $no_snmp_answer" ] ||
        [ "$row" = "$agentless_row no answer to the probe" ] ||
        check_failed "$first first: the agent-less unit's row: $row"
    expect_eq "$(timeless "$first-windows" | grep -v "^${agentless_hw^^} ")" \
        "$(timeless "$first-linux" | grep -v "^${agentless_hw^^} ")" "$first first: the summary beside the Linux build's"
    expect_eq "$(timeless "$first-linux" | grep "^${agentless_hw^^} ")" "$agentless_row $no_agent" \
        "$first first: the Linux build's agent-less row"
done

# 7. An adapter deleted and made again between runs (a USB adapter plugged in again): Wine, which
# gives no notice of the change and keeps what it has seen for as long as its server runs, first
# shows the new adapter without its address; the run reads the table afresh when a request comes
# in there, and serves the unit with DHCP. Nothing comes to the port for the run's first 30 s:
# it says so once, and names the firewall. Its lines, redirected to a file, end with CR LF.
usb_hw=02:00:00:00:00:61 usb_ip=198.51.100.161
make_usb_link() {
    ip -n "$NETNS_ADMIN" link add wusb0 type veth peer name wusbu netns "$NETNS_UNIT" &&
        ip -n "$NETNS_ADMIN" addr add 198.51.100.129/25 dev wusb0 &&
        ip -n "$NETNS_UNIT" link set dev wusbu address "$usb_hw" &&
        ip -n "$NETNS_ADMIN" link set wusb0 up && ip -n "$NETNS_UNIT" link set wusbu up ||
        netns_fail "cannot make the adapter's link"
}
make_usb_link
printf 'hw,ip,mask,gateway,name\n%s,%s,255.255.255.128,198.51.100.129,usb\n' "$usb_hw" "$usb_ip" >"$NETNS_TMP/usb.csv"
usb=(commission --units "$NETNS_TMP/usb.csv" --verify none)
# A run that sees the adapter as it was first made.
run usb-before "${usb[@]}" --timeout 1
finish_run usb-before
ip -n "$NETNS_ADMIN" link del wusb0
make_usb_link
run usb-again "${usb[@]}" --timeout 50
netns_await_text "$NETNS_TMP/usb-again.err" "Nothing heard on UDP port 67" 40 ||
    check_failed "no line about the quiet port: $(cat "$NETNS_TMP/usb-again.err")"
printf '#!/bin/sh\ncase "$1" in bound) echo "ip=$ip" >>"%s" ;; esac\nexit 0\n' "$NETNS_TMP/told-usb" \
    >"$NETNS_TMP/record-usb"
chmod 755 "$NETNS_TMP/record-usb"
client_unit_start udhcpc "$usb_hw" 30 "$NETNS_TMP/record-usb" wusbu
netns_await_text "$NETNS_TMP/told-usb" "ip=$usb_ip" 20 ||
    check_failed "the unit on the adapter made again took no lease: $(cat "$NETNS_TMP/usb-again.err")"
finish_run usb-again
lines usb-again
expect_eq "$CLI_STATUS" 0 "adapter made again: exit status"
grep -qxF "${usb_hw^^} (usb) configured with $usb_ip (DHCP)" "$NETNS_TMP/usb-again.lines" ||
    check_failed "adapter made again: the unit was not configured by DHCP: $(cat "$NETNS_TMP/usb-again.lines")"
! grep -F "DHCP needs an IPv4 address" "$NETNS_TMP/usb-again.lines" ||
    check_failed "adapter made again: the run took it for an adapter without an address"
expect_eq "$(grep -c "^Nothing heard on UDP port 67 for 30 s: if units are asking, a firewall may drop their requests" \
    "$NETNS_TMP/usb-again.lines")" 1 "adapter made again: the quiet port told once"

finish
