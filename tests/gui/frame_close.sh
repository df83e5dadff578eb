#!/usr/bin/env bash
# The main window goes while a command's ownerless message box is shown, in a way the program
# cannot refuse: another X client destroys it (xdotool windowclose), as a session's end or a
# display going away may. The command still runs to its end (the box stays until dismissed, and
# the second box follows), and only then does the program end, with status 0 and nothing on its
# output but GDK's own note of the destroyed window: no GLib critical, no sanitizer report, no use
# of a freed frame.
# wrenset runs in a network namespace of its own, which has no interface up.
# Usage: frame_close.sh WRENSET
set -euo pipefail
. "$(dirname "$0")/gui_lib.sh"
gui_require "$1"
gui_setup
app_name=$(basename "$1")

gui_start_wrenset

# Verify on a fresh start fails its send: two ownerless boxes, one after the other.
gui_focus "$GUI_MAIN"
gui_key alt+a v
box=$(gui_wait_window "^$app_name\$") || gui_fail "Verify showed no message"
[ "$(gui_message_text "$box")" = "sendto failure" ] || gui_fail "first message '$(gui_message_text "$box")'"

gui_x xdotool windowclose "$GUI_MAIN"
gui_wait_closed "$GUI_MAIN" "the main window was not destroyed"
sleep 0.5
gui_running "$GUI_PID" || gui_fail "the program ended under the running command"

gui_focus "$box"
gui_key Return
gui_wait_closed "$box" "the first message box did not close"
box=$(gui_wait_window "^$app_name\$") || gui_fail "the command did not go on to its second message"
[ "$(gui_message_text "$box")" = "WSAEADDRNOTAVAIL:" ] || gui_fail "second message '$(gui_message_text "$box")'"
gui_key Return

status=0
gui_wait_exit 20 || status=$?
[ "$status" -eq 0 ] || gui_fail "wrenset ended with status $status: $(cat "$GUI_TMP/wrenset.out")"
other=$(grep -v -e '^$' -e 'Gdk-WARNING .*GdkWindow 0x[0-9a-f]* unexpectedly destroyed$' "$GUI_TMP/wrenset.out" || true)
[ -z "$other" ] || gui_fail "wrenset wrote: $other"
echo "PASS: the frame outlives its running command"
