#!/usr/bin/env bash
# wrenset.exe under Wine on a virtual display, driven by the keyboard as a person would: the
# title and the banner, each menu item through its access keys, the parameters dialog's field
# messages, Configure answering the test peer, Verify against net-snmp's agent, the About box and
# Exit with status 0. Message boxes and dialogs are read by a small Win32 helper of the test,
# since xdotool sees only window titles (Wine keeps a menu within its process, so the helper
# cannot read the menu; its items are checked by what they do).
#     gui_smoke.sh WRENSET_EXE WINDOW_TEXTS_EXE PEER
set -u
WRENSET_EXE=$1
WINDOW_TEXTS_EXE=$2
WRENSET_PEER=$3
for _file in "$WRENSET_EXE" "$WINDOW_TEXTS_EXE" "$WRENSET_PEER"; do
    [ -f "$_file" ] || { echo "FAIL: no such file '$_file' (arguments: WRENSET_EXE WINDOW_TEXTS_EXE PEER)" >&2; exit 1; }
done
here=$(dirname "$0")
source "$here/../netns/netns.sh"
source "$here/../netns/checks.sh"
source "$here/../netns/bootp_reply.sh"
source "$here/../netns/snmpd_unit.sh"

UNIT_HW=0a:1b:2c:3d:4e:5f
UNIT_IP=192.0.2.50
UNIT_MASK=255.255.255.0
UNIT_GW=192.0.2.1

netns_require wine wineserver Xvfb xdotool ss snmpd convert import
netns_setup unit
source "$here/wine_lib.sh"
wine_require

wine_display 1024x768x24

wine_prefix "$NETNS_ADMIN"
# Every program of the prefix draws in one virtual desktop, where the helper sees the program's
# windows too.
wine_run reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
wine_run reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 800x600 /f >/dev/null 2>&1

# expect_box TITLE TEXT WHAT: a message box TITLE showing TEXT appears; Enter closes it.
expect_box() {
    local title=$1 text=$2 what=$3 shown=
    for _ in $(seq 100); do
        shown=$(wine_window_texts dialogs)
        grep -qxF "$title|$text" <<<"$shown" && break
        sleep 0.2
    done
    if ! grep -qxF "$title|$text" <<<"$shown"; then
        check_failed "$what: no box '$title' saying '$text'; shown: $(tr '\n' ';' <<<"$shown")"
        return
    fi
    xdotool key Return
    for _ in $(seq 50); do
        wine_window_texts dialogs | grep -qxF "$title|$text" || return 0
        sleep 0.2
    done
    check_failed "$what: the box did not close on Enter"
}

key() { xdotool key --delay 60 "$@"; }
type_text() { xdotool type --delay 40 -- "$1"; }

netns_start 180 "$NETNS_ADMIN" env "${WINE_ENV[@]}" DISPLAY="$DISPLAY" wine "$WRENSET_EXE" \
    >"$NETNS_TMP/wrenset.out" 2>"$NETNS_TMP/wrenset.err"
GUI_PID=$NETNS_PID
main=$(wine_wait_window '^Tanager$') || netns_fail "no main window titled Tanager"

# The banner: blue text in the main window.
sleep 1
import -window root "$NETNS_TMP/main.png"
blue=$(convert "$NETNS_TMP/main.png" -fill black +opaque '#0000FF' -fill white -opaque '#0000FF' \
    -format '%[fx:round(mean*w*h)]' info:)
[ "$blue" -gt 500 ] || check_failed "the banner's blue pixels: $blue"

# Configure: every field's message in the order of the checks, then the exchange.
key alt+a c
wine_wait_window '^BootP Parameters$' >/dev/null || netns_fail "no parameters dialog"
key Return
expect_box wrenset "Invalid IP Address" "empty form"
type_text "$UNIT_IP"
key Return
expect_box wrenset "Invalid Hardware Address" "no hardware address"
key Tab Tab Tab
type_text "$UNIT_HW"
key Return
expect_box wrenset "Invalid Default Gateway Address" "no gateway"
key shift+Tab
type_text "$UNIT_GW"
key Return
expect_box wrenset "Invalid Subnet Mask" "no mask"
key shift+Tab
type_text "$UNIT_MASK"
key Return
wine_await_socket "$NETNS_ADMIN" 67 20 || netns_fail "the exchange never bound port 67 inside $NETNS_ADMIN"
timeout 60 ip netns exec "$NETNS_UNIT" "$WRENSET_PEER" bootp --device "$NETNS_UNIT_IF" --hw "$UNIT_HW" \
    --xid 0c0ffee0 --wait-ms 3000 >"$NETNS_TMP/configure.replies" 2>"$NETNS_TMP/configure.peer-err"
expect_file "$NETNS_TMP/configure.replies" \
    "$(expected_replies 5 "$NETNS_ADMIN_ADDRESS" "$NETNS_UNIT_IF" \
        "$(expected_reply 0c0ffee0 "$UNIT_HW" "$UNIT_IP" "$UNIT_MASK" "$UNIT_GW")")"$'\n' "Configure: replies"

# Verify: the unit, now at its address, answers through net-snmp's agent.
netns_unit_address "$UNIT_IP/24"
snmpd_unit_start 120 "$UNIT_IP" || netns_fail "snmpd never listened"
key alt+a v
expect_box Tanager "The Unit is Active" "Verify"

# About: the name and version, closed with Escape.
key alt+h a
wine_wait_window '^About Wrenset$' >/dev/null || check_failed "no About box"
grep -qxF "About Wrenset|Wrenset        Version  2.0" <(wine_window_texts dialogs) || check_failed "the About box's version line"
key Escape

key alt+a x
status=0
netns_wait "$GUI_PID" 20 || status=$?
expect_eq "$status" 0 "exit status after Admin > Exit"
finish
