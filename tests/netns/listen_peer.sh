#!/usr/bin/env bash
# wrenset-cli listen with the test peer as the unit: crafted invalid datagrams are reported
# invalid with their reason; a request's fields and options are reported exactly, escaped as each
# form requires; --verbose dumps the bytes; and listen ends by --count, by --timeout and by
# Ctrl+C, with status 0 only when a request was heard; a port it cannot bind fails as configure's.
set -u
source "$(dirname "$0")/listen_lib.sh" "$@"

netns_require jq

# send NAME BOOTP-ARGS...: one datagram from the unit end, no wait for replies.
send() {
    local name=$1
    shift
    peer "$name" "$@" --wait-ms 0
}

# Invalid datagrams, one each, in order: the peer's arguments | the reason | JSON hw.
invalid=(
    "--length 100|shorter than 236 bytes|null"
    "--length 238|shorter than 240 bytes with options|\"02:00:00:00:00:01\""
    "--op 2|op 2, not a BOOTREQUEST|\"02:00:00:00:00:01\""
    "--fill 0|op 0, not a BOOTREQUEST|null"
    "--hlen 7|hlen 7 for Ethernet|\"02:00:00:00:00:01:00\""
    "--options 3501013d07010203 --length 248|option 61 overruns the datagram|\"02:00:00:00:00:01\""
    "--length 239|shorter than 240 bytes with options|\"02:00:00:00:00:01\""
    "--options 0c --length 241|option 12 overruns the datagram|\"02:00:00:00:00:01\""
    "--options 35020101ff|option 53 of a wrong length|\"02:00:00:00:00:01\""
)
listen_start invalid --json --count "${#invalid[@]}"
for row in "${invalid[@]}"; do
    IFS='|' read -r arguments _ _ <<<"$row"
    # shellcheck disable=SC2086
    send invalid $arguments
done
listen_finish invalid
expect_eq "$CLI_STATUS" 1 "invalid datagrams only, ended by --count: exit status"
n=0
for row in "${invalid[@]}"; do
    IFS='|' read -r arguments reason hw <<<"$row"
    n=$((n + 1))
    line=$(sed -n "${n}p" "$NETNS_TMP/invalid.out")
    expect_eq "$(jq -c '[.kind, .reason, .hw]' <<<"$line")" "[\"invalid\",\"$reason\",$hw]" "invalid $n ($arguments)"
done
expect_eq "$(wc -l <"$NETNS_TMP/invalid.out")" "${#invalid[@]}" "invalid datagrams: one line each"

# Every field of a request, with a host name holding a quote, a backslash and a control
# character, and a vendor class holding a byte that is not UTF-8.
options=350108                  # DHCPINFORM
options+=3204c0000232           # requested 192.0.2.50
options+=3604c0000201           # server 192.0.2.1
options+=0c066122625c0163       # host name a"b\<01>c
options+=3c0377ff78             # vendor class w<ff>x
options+=3d0701020000000009ff   # client identifier, end
full=(--hw 02:00:00:00:00:09 --xid 0000abcd --ciaddr 192.0.2.9 --giaddr 198.51.100.1 --options "$options")
listen_start fields-json --json --count 1
send fields-json "${full[@]}"
listen_finish fields-json
expect_eq "$CLI_STATUS" 0 "a request, ended by --count: exit status"
expected=$(jq -c . <<EOF
{"interface":"$NETNS_ADMIN_IF","hw":"02:00:00:00:00:09","kind":"DHCPINFORM","xid":"0x0000abcd","length":300,
 "ciaddr":"192.0.2.9","giaddr":"198.51.100.1","requested_ip":"192.0.2.50","server_id":"192.0.2.1",
 "vendor_class":"w\ufffdx","hostname":"a\"b\\\\\u0001c","client_id":"01020000000009"}
EOF
)
expect_eq "$(jq -c 'del(.time)' "$NETNS_TMP/fields-json.out")" "$expected" "all fields, JSON"

listen_start fields-human --count 1
send fields-human "${full[@]}"
listen_finish fields-human
expect_eq "$CLI_STATUS" 0 "a request in the human form: exit status"
expected="$NETNS_ADMIN_IF 02:00:00:00:00:09 DHCPINFORM xid 0x0000abcd length 300 requested 192.0.2.50"
# The byte that is not UTF-8 is shown escaped, as a control character is.
expected+=$' server 192.0.2.1 vendor "w\\xffx" host "a"b\\\\x01c" client-id 01020000000009 relay 198.51.100.1'
expect_eq "$(cut -d' ' -f2- "$NETNS_TMP/fields-human.out")" "$expected" "all fields, human form"
grep -qE '^[0-9]{2}:[0-9]{2}:[0-9]{2}[.][0-9]{3} ' "$NETNS_TMP/fields-human.out" ||
    check_failed "the human form's time: $(cat "$NETNS_TMP/fields-human.out")"

# --verbose: the hex dump, 16 bytes a row, after the line; in JSON, the bytes as one key.
listen_start dump --verbose --count 1
send dump --hw 02:00:00:00:00:0a --xid 0102a3b4
listen_finish dump
expect_eq "$(wc -l <"$NETNS_TMP/dump.out")" 20 "hex dump: a line and 19 rows for 300 bytes"
expect_eq "$(sed -n 2p "$NETNS_TMP/dump.out")" \
    "0000: 01 01 06 00 01 02 A3 B4 00 00 00 00 00 00 00 00  ................" "hex dump: its first row"
expect_eq "$(sed -n 4p "$NETNS_TMP/dump.out")" \
    "0020: 00 0A 00 00 00 00 00 00 00 00 00 00 00 00 00 00  ................" "hex dump: its third row"
expect_eq "$(sed -n 3p "$NETNS_TMP/dump.out")" \
    "0010: 00 00 00 00 00 00 00 00 00 00 00 00 02 00 00 00  ................" "hex dump: chaddr's row"
expect_eq "$(sed -n 17p "$NETNS_TMP/dump.out")" \
    "00F0: FF 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00  ................" "hex dump: the end option's row"
expect_eq "$(tail -n 1 "$NETNS_TMP/dump.out")" "0120: 00 00 00 00 00 00 00 00 00 00 00 00              ............" \
    "hex dump: the last, short row"
listen_start dump-json --json --verbose --count 1
send dump-json --hw 02:00:00:00:00:0a --xid 0102a3b4
listen_finish dump-json
bytes=$(jq -r .bytes "$NETNS_TMP/dump-json.out")
expect_eq "${#bytes}" 600 "JSON bytes: 300 bytes in hex"
expect_eq "${bytes:0:16} ${bytes:472:10}" "010106000102a3b4 63825363ff" "JSON bytes: the first eight; the cookie and end"

# How it ends: by time-out with nothing heard, by time-out after a request, by Ctrl+C.
listen_start timeout-nothing --timeout 1
listen_finish timeout-nothing
expect_eq "$CLI_STATUS" 1 "--timeout, nothing heard: exit status"
expect_file "$NETNS_TMP/timeout-nothing.out" "" "--timeout, nothing heard: standard output"

listen_start timeout-heard --json --timeout 3
send timeout-heard --hw 02:00:00:00:00:0b
listen_finish timeout-heard
expect_eq "$CLI_STATUS" 0 "--timeout after a request: exit status"
expect_eq "$(jq -r .kind "$NETNS_TMP/timeout-heard.out")" BOOTP "--timeout after a request: the request"

listen_start interrupt-nothing --interface "$NETNS_ADMIN_IF"
listen_interrupt interrupt-nothing
expect_eq "$CLI_STATUS" 1 "Ctrl+C, nothing heard: exit status"
expect_file "$NETNS_TMP/interrupt-nothing.err" \
    "Listening on UDP port 67, interface $NETNS_ADMIN_IF; nothing is sent. Ctrl+C ends."$'\n' \
    "Ctrl+C, nothing heard: standard error"

listen_start interrupt-invalid --json
send interrupt-invalid --op 2
netns_await_text "$NETNS_TMP/interrupt-invalid.out" invalid 10 || check_failed "Ctrl+C: the invalid datagram never showed"
listen_interrupt interrupt-invalid
expect_eq "$CLI_STATUS" 1 "Ctrl+C after an invalid datagram only: exit status"

# Port 67 held by another program: the step's message, the error by its name (listen names every
# code, where configure's dialog table has none for this one), the hint, status 1.
netns_start 60 "$NETNS_ADMIN" "$WRENSET_PEER" hold --port 67 --seconds 60 >"$NETNS_TMP/holder.out" 2>&1
holder=$NETNS_PID
netns_await_text "$NETNS_TMP/holder.out" "holding UDP port 67" 10 || netns_fail "the holder never bound port 67"
listen_run port-held --json
netns_stop "$holder"
expect_eq "$CLI_STATUS" 1 "port 67 held: exit status"
expect_file "$NETNS_TMP/port-held.err" "Bind error
WSAEADDRINUSE:
wrenset-cli: another program holds UDP port 67, often a DHCP server
" "port 67 held: standard error"
expect_file "$NETNS_TMP/port-held.out" "" "port 67 held: standard output"

# A datagram from this host itself arrives on lo, and listen says so.
listen_start loopback --json --count 1
send loopback --namespace "$NETNS_ADMIN" --device lo --hw 02:00:00:00:00:0c
listen_finish loopback
expect_eq "$(jq -c '[.interface, .hw, .kind]' "$NETNS_TMP/loopback.out")" '["lo","02:00:00:00:00:0C","BOOTP"]' \
    "a request on lo"

finish
