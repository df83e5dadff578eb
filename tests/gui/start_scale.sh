#!/usr/bin/env bash
# The desktop program's start at display scales 1 and 2 (GDK_SCALE), under a window manager: GTK
# writes no warning or critical, and the main window opens large enough for the whole banner.
# In a screenshot of the main window the blue text's bounding box lies inside its client area,
# clear of the edges, and at scale 2 it is twice as large as at scale 1, so none of it was
# cut off.
# Usage: start_scale.sh WRENSET
set -euo pipefail
. "$(dirname "$0")/gui_lib.sh"
gui_require "$1"
gui_setup

# Leaves the banner's width and height in BANNER_W BANNER_H.
check_start() {
    local scale=$1 shot="$GUI_TMP/main-$1.png" cl ct cr cb cn bl bt br bb bn
    GDK_SCALE=$scale gui_start_wrenset
    # What GTK says about the first layout comes by the time the window is drawn; give it a moment.
    sleep 1
    if grep -E 'Gtk-WARNING|Gtk-CRITICAL|GLib-GObject-(WARNING|CRITICAL)|Gdk-(WARNING|CRITICAL)' \
        "$GUI_TMP/wrenset.out" >&2; then
        gui_fail "scale $scale: GTK complained on start"
    fi
    gui_screenshot "$GUI_MAIN" "$shot"
    read -r cl ct cr cb cn < <(gui_pixels "$shot" white)
    read -r bl bt br bb bn < <(gui_pixels "$shot" blue)
    [ "$cn" -gt 0 ] || gui_fail "scale $scale: no client area in the screenshot"
    [ "$bn" -gt 0 ] || gui_fail "scale $scale: no blue banner in the screenshot"
    echo "scale $scale: client area x $cl..$cr y $ct..$cb; banner x $bl..$br y $bt..$bb" >&2
    [ "$bl" -gt "$cl" ] && [ "$bt" -gt "$ct" ] && [ "$br" -lt "$cr" ] && [ "$bb" -lt "$cb" ] ||
        gui_fail "scale $scale: the banner (x $bl..$br, y $bt..$bb) is not inside the client area (x $cl..$cr, y $ct..$cb)"
    BANNER_W=$((br - bl + 1)) BANNER_H=$((bb - bt + 1))
    gui_exit_from_menu
}

check_start 1
single_w=$BANNER_W single_h=$BANNER_H
check_start 2
gui_near "$BANNER_W" $((2 * single_w)) 8 && gui_near "$BANNER_H" $((2 * single_h)) 8 ||
    gui_fail "at scale 2 the banner is ${BANNER_W}x$BANNER_H, not twice its ${single_w}x$single_h at scale 1"
echo "PASS: start at scales 1 and 2"
