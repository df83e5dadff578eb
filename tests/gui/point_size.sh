#!/usr/bin/env bash
# The desktop program's banner font is sized as wx's own search by pixel size sizes it, at display
# scales 1 and 2: point_size_test holds the two against each other on the virtual display.
# Usage: point_size.sh POINT_SIZE_TEST
set -euo pipefail
. "$(dirname "$0")/gui_lib.sh"
gui_require "$1"
gui_setup
for scale in 1 2; do
    GDK_SCALE=$scale GDK_GL=disable timeout 60 "$1" >"$GUI_TMP/sizes.out" 2>&1 ||
        gui_fail "at scale $scale the sizes differ from wx's: $(cat "$GUI_TMP/sizes.out")"
    grep -qx "0 differences" "$GUI_TMP/sizes.out" || gui_fail "at scale $scale: $(cat "$GUI_TMP/sizes.out")"
done
echo "PASS" >&2
