#!/usr/bin/env bash
# wrenset-commission's Units list by keyboard alone, serving nothing: View > Sort by Next Column
# sorts by the IP address column by value (192.0.2.2 before 192.0.2.10), View > Reverse Sort turns
# it round, the filter box (its access key) keeps the units with its text in any column, ignoring
# case, and "Problems only" keeps none of units that were never served, nor of units waiting while
# served, but all of them once serving stopped (none ever asked); after each, the row selected by
# Home or End is the unit that Unit > Edit opens. A fault's line reaches the Events pane, which its
# access key reaches and whose text is copied from it.
# Usage: commission_lists.sh WRENSET_COMMISSION
set -euo pipefail
here=$(dirname "$0")
. "$here/gui_lib.sh"
gui_require "$1"
gui_setup

units="$GUI_TMP/units.csv"
cat >"$units" <<ROWS
name,hw,ip,mask,gateway
pump 10,02:00:00:00:00:0a,192.0.2.10,255.255.255.0,192.0.2.1
valve 9,02:00:00:00:00:09,192.0.2.9,255.255.255.0,192.0.2.1
fan 100,02:00:00:00:00:64,192.0.2.100,255.255.255.0,192.0.2.1
Pump 2,02:00:00:00:00:02,192.0.2.2,255.255.255.0,192.0.2.1
mixer 50,02:00:00:00:00:32,192.0.2.50,255.255.255.0,192.0.2.1
ROWS

gui_start_program "" '^Wrenset Commissioning$' "$1" --units "$units"

# edited_name KEY...: the keys select a row of the Units list; the name that Unit > Edit then
# shows, or "none" when it says no unit is selected.
edited_name() {
    local window name
    gui_focus "$GUI_MAIN"
    gui_key alt+n "$@" ctrl+e
    window=$(gui_wait_window '^(Unit|wrenset-commission)$') || gui_fail "Unit > Edit opened no window"
    if [ "$(gui_title "$window")" = Unit ]; then
        # Tab and back: the name field selects its text as the focus comes to it.
        name=$(gui_selected_text Tab shift+Tab)
    else
        name=none
    fi
    gui_focus "$window"
    gui_key Escape
    gui_wait_closed "$window" "Escape did not close the window Unit > Edit opened"
    printf '%s\n' "$name"
}

# The file is read off the window's thread: its rows are there once a row can be edited.
left=50
until [ "$(edited_name Home)" != none ]; do
    [ "$left" -gt 0 ] || gui_fail "the units never appeared in the list"
    sleep 0.2
    left=$((left - 1))
done

expect() {
    local what=$1 want=$2
    shift 2
    local got
    got=$(edited_name "$@")
    [ "$got" = "$want" ] || gui_fail "$what: the selected unit is '$got', not '$want'"
}

expect "in the file's order" "pump 10" Home
gui_focus "$GUI_MAIN"
# Name, Hardware Address, IP Address.
gui_key ctrl+t ctrl+t ctrl+t
expect "sorted by address" "Pump 2" Home
expect "sorted by address, the last" "fan 100" End
gui_focus "$GUI_MAIN"
gui_key ctrl+shift+t
expect "sorted by address, reversed" "fan 100" Home
expect "sorted by address, reversed, the second" "mixer 50" Home Down

gui_focus "$GUI_MAIN"
gui_key alt+t
gui_type "PUMP"
expect "filtered" "pump 10" Home
expect "filtered, the last" "Pump 2" End
gui_focus "$GUI_MAIN"
gui_key alt+t ctrl+a
gui_type "02:00:00:00:00:32"
expect "filtered by hardware address" "mixer 50" Home
gui_focus "$GUI_MAIN"
gui_key alt+t ctrl+a BackSpace alt+p
expect "problems only, before any run" none Home
gui_focus "$GUI_MAIN"
gui_key alt+p
expect "all again" "fan 100" Home

# A fault's line in the Events pane.
gui_focus "$GUI_MAIN"
gui_key ctrl+r
box=$(gui_wait_window '^wrenset-commission$') || gui_fail "File > Export Report showed no message"
gui_focus "$box"
gui_key Escape
gui_wait_closed "$box" "Escape did not close the message"
gui_focus "$GUI_MAIN"
events=$(gui_selected_text alt+e ctrl+a)
[ "$events" = "There is no report yet: start serving first." ] ||
    gui_fail "the Events pane holds '$events', not the fault's line"

# Serving, alone in a namespace of its own where nothing asks: a unit that waits is no problem
# yet; once stopped, each of them is one (never asked).
out="$GUI_TMP/wrenset.out"
gui_focus "$GUI_MAIN"
gui_key F5
await_line() {
    local left=200
    until grep -qF -- "$1" "$out"; do
        [ "$left" -gt 0 ] || gui_fail "no line '$1': $(cat "$out")"
        sleep 0.05
        left=$((left - 1))
    done
}
await_line "Serving 5 units on UDP port 67"
gui_key alt+p
# Looks at the run come every half second: a few of them pass.
sleep 2
expect "problems only, while serving" none Home
gui_focus "$GUI_MAIN"
gui_key shift+F5
await_line "Stopped serving"
expect "problems only, once stopped" "fan 100" Home

gui_focus "$GUI_MAIN"
gui_key alt+f x
gui_wait_exit 20 || gui_fail "File > Exit did not end it with status 0"
echo "PASS" >&2
