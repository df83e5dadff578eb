#!/usr/bin/env bash
# wrenset-commission given a units file that is no file: a FIFO with no writer, or a device, is
# refused with a message box naming it, and the window is there, rather than the program waiting
# forever for a writer or reading a device without end. A spreadsheet's Name;MAC;IP export (with
# a byte-order mark, CRLF and a column of the user's own) opens with the mask and gateway given on
# the command line, and File > Save Units writes it back byte for byte, after an edit in the unit
# dialog changes only the cell edited, and does not write over a row another program added since;
# without the defaults, the rows that lack a gateway are one line in the list of faults, which
# scrolls, and a gateway given in Serve > Settings reads the file again.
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

# Name;MAC;IP, as a spreadsheet exports it: no mask or gateway, ';' in a comma-decimal locale.
{
    printf '\xEF\xBB\xBFName;MAC;IP;Location\r\n'
    for i in 0 1 2 3; do
        printf 'pump %s;02:00:00:00:00:6%s;192.0.2.6%s;"hall %s; east"\r\n' "$i" "$i" "$i" "$i"
    done
} >"$GUI_TMP/export.csv"
# File > Save Units to $1; fails unless the file written is $2 byte for byte.
expect_saved_as() {
    gui_focus "$GUI_MAIN"
    gui_key alt+f s
    local dialog left=100
    dialog=$(gui_wait_window '^Save As$') || gui_fail "File > Save Units opened no file dialog"
    gui_key ctrl+a
    gui_type "$1"
    gui_key Return
    gui_wait_closed "$dialog" "the file dialog did not close"
    until [ -s "$1" ] || [ "$left" -eq 0 ]; do
        sleep 0.1
        left=$((left - 1))
    done
    cmp -s "$1" "$2" || gui_fail "$1 is not as $2: $(od -c "$1" 2>/dev/null | head -20)"
}
gui_start_program "" '^Wrenset Commissioning$' "$1" --units "$GUI_TMP/export.csv" --mask 24 --gateway 192.0.2.1
expect_saved_as "$GUI_TMP/saved.csv" "$GUI_TMP/export.csv"
# Unit > Edit on the first pump, its address typed anew: that cell alone changes.
gui_focus "$GUI_MAIN"
gui_key alt+n Home ctrl+e
unit_dialog=$(gui_wait_window '^Unit$') || gui_fail "Unit > Edit opened no unit dialog"
gui_key Tab Tab ctrl+a
gui_type 192.0.2.70
gui_key Return
gui_wait_closed "$unit_dialog" "the unit dialog did not take the address"
sed '2s/192\.0\.2\.60/192.0.2.70/' "$GUI_TMP/export.csv" >"$GUI_TMP/edited.csv"
expect_saved_as "$GUI_TMP/saved-edited.csv" "$GUI_TMP/edited.csv"
# A row another program adds to the file saved is not lost to the next save over it.
echo "pump 9;02:00:00:00:00:69;192.0.2.69;" >>"$GUI_TMP/saved-edited.csv"
cp "$GUI_TMP/saved-edited.csv" "$GUI_TMP/added-elsewhere.csv"
gui_focus "$GUI_MAIN"
gui_key alt+f s
dialog=$(gui_wait_window '^Save As$') || gui_fail "File > Save Units opened no file dialog"
gui_key Return
sleep 0.5
gui_key alt+r
box=$(gui_wait_window '^wrenset-commission$') || gui_fail "saving over a file changed since showed no message"
grep -q "changed since it was read, and is not written over" "$out" || gui_fail "no line saying the file changed"
gui_focus "$box"
gui_key Return
gui_wait_closed "$box" "the message box did not close"
cmp -s "$GUI_TMP/saved-edited.csv" "$GUI_TMP/added-elsewhere.csv" || gui_fail "the file changed elsewhere was written over"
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
expect_saved_as "$GUI_TMP/saved-again.csv" "$GUI_TMP/export.csv"
gui_focus "$GUI_MAIN"
gui_key alt+f x
gui_wait_exit 20 || gui_fail "File > Exit did not end the faulty export's window with status 0"
echo "PASS" >&2
