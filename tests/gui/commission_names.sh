#!/usr/bin/env bash
# wrenset-commission's Units list shows a unit's name as the command line prints it: a name that
# holds U+202E (the right-to-left override) is drawn exactly as the name that spells out its
# escape, \xe2\x80\xae, in plain characters, and unlike the name without it. Checked by the
# window's pixels, each started afresh with a units file of the one unit, serving nothing.
# Usage: commission_names.sh WRENSET_COMMISSION
set -euo pipefail
here=$(dirname "$0")
. "$here/gui_lib.sh"
gui_require "$1"
gui_setup

units="$GUI_TMP/units.csv"

# settle FILE: a picture of the window, once it has looked the same for a second (the units file
# is read off the window's thread, so a first look may come before the row), in FILE.
settle() {
    local left=100 same=0
    gui_screen_crop "$GUI_X" "$GUI_Y" "$GUI_W" "$GUI_H" "$1"
    while [ "$same" -lt 5 ]; do
        sleep 0.2
        gui_screen_crop "$GUI_X" "$GUI_Y" "$GUI_W" "$GUI_H" "$GUI_TMP/again.png"
        if gui_same_pixels "$1" "$GUI_TMP/again.png"; then
            same=$((same + 1))
            continue
        fi
        [ "$left" -gt 0 ] || gui_fail "the window never settled"
        cp "$GUI_TMP/again.png" "$1"
        same=0
        left=$((left - 1))
    done
}

# shot NAME FILE: the window showing the unit named NAME, its row selected (so that the focus is
# drawn alike in every picture), in FILE.
shot() {
    printf 'name,hw,ip,mask,gateway\n%s,02:00:00:00:00:61,192.0.2.61,255.255.255.0,192.0.2.1\n' "$1" >"$units"
    gui_start_program "" '^Wrenset Commissioning$' "$GUI_WRENSET" --units "$units"
    gui_focus "$GUI_MAIN"
    gui_client "$GUI_MAIN"
    settle "$2"
    gui_click $((GUI_X + 60)) $((GUI_Y + 85))
    settle "$2"
    gui_key alt+f x
    gui_wait_exit 20 || gui_fail "File > Exit did not end it with status 0"
}

shot $'pump \xe2\x80\xae3' "$GUI_TMP/override.png"
shot 'pump \xe2\x80\xae3' "$GUI_TMP/spelt.png"
shot 'pump 3' "$GUI_TMP/plain.png"
gui_same_pixels "$GUI_TMP/spelt.png" "$GUI_TMP/plain.png" &&
    gui_fail "the name is not in the picture: a name with its escape spelt out looks like one without"
gui_same_pixels "$GUI_TMP/override.png" "$GUI_TMP/spelt.png" ||
    gui_fail "a name holding U+202E is not shown escaped in the Units list"
echo "PASS" >&2
