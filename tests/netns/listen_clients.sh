#!/usr/bin/env bash
# wrenset-cli listen with real clients as the unit: ISC dhclient (DHCP), dhcpcd in BOOTP and in
# DHCP mode, and busybox udhcpc, each with a hardware address of its own. In both forms, JSON
# and human, listen reports each one's hardware address and kind, and the host name and vendor
# class where the client sends them; Ctrl+C then ends it with status 0.
set -u
source "$(dirname "$0")/listen_lib.sh" "$@"
source "$(dirname "$0")/dhcp_client_units.sh"

netns_require dhcpcd busybox jq

# The n-th client's hardware address.
client_hw() {
    printf '02:00:00:00:5e:%02x' "$1"
}

for form in json human; do
    args=()
    [ "$form" = human ] || args=(--json)
    listen_start "$form" "${args[@]}"
    n=0
    for client in "${CLIENT_UNITS[@]}"; do
        n=$((n + 1))
        hw=$(client_hw "$n")
        client_unit_start "$client" "$hw" 20
        if [ "$form" = json ]; then
            heard="\"hw\":\"${hw^^}\""
        else
            heard=" ${hw^^} "
        fi
        netns_await_text "$NETNS_TMP/$form.out" "$heard" 15 ||
            check_failed "$form: listen never heard $client ($hw): $(tail -n 5 "$NETNS_TMP/clients/$client.log")"
        netns_stop "$CLIENT_PID"
    done
    listen_interrupt "$form"
    expect_eq "$CLI_STATUS" 0 "$form: exit status after Ctrl+C"
    expect_file "$NETNS_TMP/$form.err" "Listening on UDP port 67; nothing is sent. Ctrl+C ends."$'\n' \
        "$form: standard error"

    n=0
    for client in "${CLIENT_UNITS[@]}"; do
        n=$((n + 1))
        hw=$(client_hw "$n")
        hw=${hw^^}
        kind=$(client_unit_kind "$client")
        host=$(client_unit_host_name "$client")
        vendor=$(client_unit_vendor_class "$client")
        if [ "$form" = json ]; then
            # The client's first request, every key checked against what it sent.
            line=$(jq -c --arg hw "$hw" 'select(.hw == $hw)' "$NETNS_TMP/json.out" | head -n 1)
            [ -n "$line" ] || { check_failed "json: no line for $client"; continue; }
            expect_eq "$(jq -r .kind <<<"$line")" "$kind" "json: $client's kind"
            expect_eq "$(jq -r .interface <<<"$line")" "$NETNS_ADMIN_IF" "json: $client's interface"
            expect_eq "$(jq -r '.ciaddr + " " + .giaddr' <<<"$line")" "0.0.0.0 0.0.0.0" "json: $client's ciaddr and giaddr"
            expect_eq "$(jq -r '.hostname // ""' <<<"$line")" "$host" "json: $client's host name"
            expect_eq "$(jq -r '.vendor_class // ""' <<<"$line")" "$vendor" "json: $client's vendor class"
            expect_eq "$(jq -r 'has("reason")' <<<"$line")" false "json: $client's line has no reason"
            jq -e '(.xid | test("^0x[0-9a-f]{8}$")) and (.length >= 300)
                   and (.time | test("^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}[.][0-9]{3}Z$"))' \
                <<<"$line" >/dev/null || check_failed "json: $client's time, xid or length: $line"
            # A DHCP client's identifier, where it sends one, is its type 1 and hardware address.
            client_id=$(jq -r '.client_id // ""' <<<"$line")
            [ -z "$client_id" ] || [ "$client_id" = "01$(tr -d ':' <<<"${hw,,}")" ] ||
                check_failed "json: $client's client identifier $client_id"
        else
            pattern="^[0-9]{2}:[0-9]{2}:[0-9]{2}[.][0-9]{3} $NETNS_ADMIN_IF $hw $kind xid 0x[0-9a-f]{8} length [0-9]+"
            [ -z "$vendor" ] || pattern+=".* vendor \"$vendor\""
            [ -z "$host" ] || pattern+=" host \"$host\""
            grep -qE -- "$pattern" "$NETNS_TMP/human.out" ||
                check_failed "human: no line for $client like '$pattern': $(grep -F " $hw " "$NETNS_TMP/human.out" | head -n 1)"
        fi
    done
done

finish
