#!/usr/bin/env bash
# wrenset-commission given a units file that is no file: a FIFO with no writer, or a device, is
# refused with a message box naming it, and the window is there, rather than the program waiting
# forever for a writer or reading a device without end. A spreadsheet's Name;MAC;IP export opens
# with the mask and gateway given on the command line, its rows carrying them (as File > Save
# Units writes them); without them, the rows that lack a gateway are one line in the list of
# faults, which scrolls, and a gateway given in Serve > Settings reads the file again.
# Usage: commission_files.sh WRENSET_COMMISSION
set -euo pipefail
here=$(dirname "$0")
. "$here/gui_lib.sh"
gui_require "$1"
gui_setup
out="$GUI_TMP/wrenset.out"
mkfifo "$GUI_TMP/units.fifo"

# name | --units | the message's line
while IFS='|' read -r name units expected; do
    gui_start_program "" '^Wrenset Commissioning$' "$1" --units "$units" --serve
    box=$(gui_wait_window '^wrenset-commission$') || gui_fail "$name: no message box"
    grep -qxF "$expected" "$out" || gui_fail "$name: no line '$expected'"
    grep -q "^Serving" "$out" && gui_fail "$name: it served"
    gui_focus "$box"
    gui_key Return
    gui_wait_closed "$box" "$name: the message box did not close"
    gui_focus "$GUI_MAIN"
    gui_key alt+f x
    gui_wait_exit 20 || gui_fail "$name: File > Exit did not end it with status 0"
done <<ROWS
fifo|$GUI_TMP/units.fifo|Cannot read the units file $GUI_TMP/units.fifo: a FIFO, not a regular file
device|/dev/zero|Cannot read the units file /dev/zero: a device, not a regular file
ROWS

# Name;MAC;IP, as a spreadsheet exports it: no mask or gateway.
{
    echo "Name;MAC;IP"
    for i in 0 1 2 3; do
        echo "pump $i;02:00:00:00:00:6$i;192.0.2.6$i"
    done
} >"$GUI_TMP/export.csv"
# File > Save Units to $1; fails unless each pump is listed with mask 24 and gateway $2.
expect_saved_with() {
    gui_focus "$GUI_MAIN"
    gui_key alt+f s
    local dialog left=100 i
    dialog=$(gui_wait_window '^Save As$') || gui_fail "File > Save Units opened no file dialog"
    gui_key ctrl+a
    gui_type "$1"
    gui_key Return
    gui_wait_closed "$dialog" "the file dialog did not close"
    until [ -s "$1" ] || [ "$left" -eq 0 ]; do
        sleep 0.1
        left=$((left - 1))
    done
    for i in 0 1 2 3; do
        grep -qxF "pump $i,02:00:00:00:00:6$i,192.0.2.6$i,255.255.255.0,$2," "$1" ||
            gui_fail "pump $i was not listed with the defaults: $(cat "$1" 2>/dev/null)"
    done
}
gui_start_program "" '^Wrenset Commissioning$' "$1" --units "$GUI_TMP/export.csv" --mask 24 --gateway 192.0.2.1
expect_saved_with "$GUI_TMP/saved.csv" 192.0.2.1
gui_focus "$GUI_MAIN"
gui_key alt+f x
gui_wait_exit 20 || gui_fail "File > Exit did not end the export's window with status 0"

# The same without a gateway: one line for its four rows, in the list of faults.
gui_start_program "" '^Wrenset Commissioning$' "$1" --units "$GUI_TMP/export.csv" --mask 24
box=$(gui_wait_window '^Units File Faults$') || gui_fail "the export without a gateway showed no list of faults"
grouped="$GUI_TMP/export.csv: rows 2–5: no default gateway: give one on the line or --gateway"
grep -qxF "$grouped" "$out" || gui_fail "no grouped line '$grouped': $(cat "$out")"
shown=$(gui_focus "$box"; gui_selected_text Tab ctrl+a)
[[ $shown == *"$grouped"* ]] || gui_fail "the list of faults does not show '$grouped': '$shown'"
[[ $shown == *"Serve > Settings"* ]] || gui_fail "the list of faults names no way to give the defaults: '$shown'"
gui_focus "$box"
gui_key Escape
gui_wait_closed "$box" "Escape did not close the list of faults"
# Given a gateway in Serve > Settings, the file is read again, and taken.
gui_focus "$GUI_MAIN"
gui_key alt+s s
settings=$(gui_wait_window '^Serve$') || gui_fail "Serve > Settings opened no dialog"
gui_key alt+g
gui_type 192.0.2.9
gui_key Return
gui_wait_closed "$settings" "the Serve dialog did not take the gateway"
expect_saved_with "$GUI_TMP/saved-again.csv" 192.0.2.9
gui_focus "$GUI_MAIN"
gui_key alt+f x
gui_wait_exit 20 || gui_fail "File > Exit did not end the faulty export's window with status 0"
echo "PASS" >&2
