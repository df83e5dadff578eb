#!/usr/bin/env bash
# wrenset-commission's menu shortcuts run their items' commands, each pressed in the main window
# and told by the window or the message it opens; Shift+F5 stops what F5 started, and Ctrl+Q
# ends the program. The program runs in a network namespace of its own with nothing in it, so
# that serving listens where nothing can reach it.
# Usage: commission_shortcuts.sh WRENSET_COMMISSION
set -euo pipefail
here=$(dirname "$0")
. "$here/gui_lib.sh"
gui_require "$1"
gui_setup
out="$GUI_TMP/wrenset.out"
units="$GUI_TMP/units.csv"
printf 'name,hw,ip,mask,gateway\npump 1,02:00:00:00:00:61,192.0.2.61,255.255.255.0,192.0.2.1\n' >"$units"

gui_start_program "" '^Wrenset Commissioning$' "$1" --units "$units"

# key | the window it opens (by title) | the message that window shows, if a message box
while IFS='|' read -r key title message; do
    gui_focus "$GUI_MAIN"
    gui_key "$key"
    window=$(gui_wait_window "$title") || gui_fail "$key opened no window titled $title"
    if [ -n "$message" ]; then
        [ "$(gui_message_text "$window")" = "$message" ] || gui_fail "$key: the message is not '$message'"
    fi
    gui_focus "$window"
    gui_key Escape
    gui_wait_closed "$window" "$key: Escape did not close the window it opened"
done <<ROWS
ctrl+o|^Open$|
ctrl+s|^Save As$|
ctrl+r|^wrenset-commission$|There is no report yet: start serving first.
ctrl+n|^Unit$|
ctrl+e|^wrenset-commission$|Select a unit in the Units list first.
ctrl+h|^wrenset-commission$|Select a request in the Heard list first.
ctrl+p|^wrenset-commission$|Select a unit in the Units list first.
ROWS

gui_focus "$GUI_MAIN"
gui_key F5
await() {
    local left=200
    until grep -q -- "$1" "$out"; do
        [ "$left" -gt 0 ] || gui_fail "$2"
        sleep 0.05
        left=$((left - 1))
    done
}
await "^Serving 1 unit on UDP port 67" "F5 did not start serving: $(cat "$out")"
gui_focus "$GUI_MAIN"
gui_key shift+F5
await "^Stopped serving$" "Shift+F5 did not stop serving"

gui_focus "$GUI_MAIN"
gui_key ctrl+q
gui_wait_exit 20 || gui_fail "Ctrl+Q did not end it with status 0"
echo "PASS" >&2
