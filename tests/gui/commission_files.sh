#!/usr/bin/env bash
# wrenset-commission given a units file that is no file: a FIFO with no writer, or a device, is
# refused with a message box naming it, and the window is there, rather than the program waiting
# forever for a writer or reading a device without end.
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
echo "PASS" >&2
