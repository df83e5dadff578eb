#!/usr/bin/env bash
# What configure says about the requests it passes over and the one it answers, with real
# clients as units: a wrong --hw names the real unit's address, once; a unit that asked by DHCP
# gets the note after the reply line and a BOOTP one does not; a datagram from this host is
# named as loopback. --hw takes the label forms, and rejects others as the dialog's Go does.
set -u
source "$(dirname "$0")/bootp_lib.sh" "$@"
source "$(dirname "$0")/dhcp_client_units.sh"

netns_require dhcpcd busybox

settings=(--ip "$UNIT_IP" --mask "$UNIT_MASK" --gateway "$UNIT_GW")
note="The unit asked by DHCP (DHCPDISCOVER); a unit that speaks only DHCP ignores this BOOTP reply:"
note+=" wrenset-cli commission answers DHCP too."

# A wrong --hw: udhcpc asks again every second, and is named once.
real=02:00:00:00:5e:21
cli_start wrong-hw "${settings[@]}" --hw "$UNIT_HW"
client_unit_start udhcpc "$real" 30
netns_await_text "$NETNS_TMP/wrong-hw.err" "(attempt 4 of 101)" 20 ||
    check_failed "wrong --hw: udhcpc did not ask three times: $(cat "$NETNS_TMP/wrong-hw.err")"
netns_stop "$CLIENT_PID"
peer wrong-hw --hw "$UNIT_HW" --xid 21212121 --wait-ms 2000
cli_finish wrong-hw
expect_eq "$CLI_STATUS" 0 "wrong --hw: exit status once the right unit asked"
expect_file <(grep '^Ignored ' "$NETNS_TMP/wrong-hw.err") \
    "Ignored a DHCPDISCOVER from ${real^^} on $NETNS_ADMIN_IF: not the unit's hardware address"$'\n' \
    "wrong --hw: the real unit named, once"

# The right unit, asking by DHCP, with --hw as 1234.5678.9abc: the reply, then the note.
dhcp_unit=02:00:00:00:5e:22
client_unit_start udhcpc "$dhcp_unit" 30
cli_run dhcp-note "${settings[@]}" --hw 0200.0000.5E22
netns_stop "$CLIENT_PID"
expect_eq "$CLI_STATUS" 0 "a DHCP unit: exit status"
expect_file "$NETNS_TMP/dhcp-note.err" "$(answered_progress 1 "$dhcp_unit")"$'\n'"$note"$'\n' \
    "a DHCP unit: standard error"

# A BOOTP unit, with --hw as 12-34-56-78-9A-BC: the reply and no note.
bootp_unit=02:00:00:00:5e:23
client_unit_start dhcpcd-bootp "$bootp_unit" 30
cli_run bootp-no-note "${settings[@]}" --hw 02-00-00-00-5e-23
netns_stop "$CLIENT_PID"
expect_eq "$CLI_STATUS" 0 "a BOOTP unit: exit status"
expect_file "$NETNS_TMP/bootp-no-note.err" "$(answered_progress 1 "$bootp_unit")"$'\n' "a BOOTP unit: standard error"

# --hw as 123456789ABC: the reply carries the unit's address, byte for byte.
cli_start compact "${settings[@]}" --hw 0A1B2C3D4E5F
peer compact --hw "$UNIT_HW" --xid 23232323 --wait-ms 2000
cli_finish compact
expect_eq "$CLI_STATUS" 0 "--hw 0A1B2C3D4E5F: exit status"
expect_file "$NETNS_TMP/compact.replies" \
    "$(expected_replies 5 "$NETNS_ADMIN_ADDRESS" "$NETNS_UNIT_IF" \
        "$(expected_reply 23232323 "$UNIT_HW" "$UNIT_IP" "$UNIT_MASK" "$UNIT_GW")")"$'\n' "--hw 0A1B2C3D4E5F: replies"

# Other forms are the Go's "Invalid Hardware Address", and nothing is bound.
for hw in 0A1B2C3D4E5 0a1b.2c3d.4e5f.0 0a-1b-2c-3d-4e:5f "0a 1b 2c 3d 4e 5f"; do
    cli_run "bad-form" "${settings[@]}" --hw "$hw"
    expect_eq "$CLI_STATUS" 2 "--hw '$hw': exit status"
    expect_file "$NETNS_TMP/bad-form.err" "Invalid Hardware Address"$'\n' "--hw '$hw': standard error"
done

# A request from this host itself comes in on lo.
other_unit=0a:1b:2c:3d:4e:50
cli_start loopback "${settings[@]}" --hw "$UNIT_HW"
peer loopback --namespace "$NETNS_ADMIN" --device lo --hw "$other_unit" --wait-ms 0
peer loopback --hw "$UNIT_HW" --xid 24242424 --wait-ms 2000
cli_finish loopback
expect_eq "$CLI_STATUS" 0 "a request on lo: exit status"
expect_file "$NETNS_TMP/loopback.err" \
    "$(answered_progress 2 "$UNIT_HW" "1=Ignored a BOOTP request from ${other_unit^^} on lo: loopback")"$'\n' \
    "a request on lo: standard error"

finish
