#!/usr/bin/env bash
# The scalable icon: well-formed XML whose root is an SVG element with a square view box; librsvg
# (the renderer behind GTK's icon loader) draws it without complaint at 256 and 1024 pixels; shrunk
# to 32 x 32 it looks like the program's 32 x 32 icon (a root-mean-square difference below 0.25 of
# the range, where a plain blue square is at 0.47 and an empty one at 0.57); and `cmake --install`
# puts it, unchanged, at hicolor/scalable/apps/wrenset.svg.
#     svg_icon_test.sh SVG XPM BUILD_DIR
set -u
source "$(dirname "$0")/packaging_lib.sh"
svg=$1 xpm=$2 build_dir=$3

for tool in xmllint rsvg-convert convert compare identify; do
    command -v "$tool" >/dev/null || pkg_fail "needs $tool (scripts/setup.sh installs it)"
done
work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT

xmllint --noout "$svg" || check_failed "$svg is not well-formed XML"
root=$(xmllint --xpath 'concat(local-name(/*), " ", namespace-uri(/*), " ", /*/@viewBox)' "$svg" 2>&1)
expect_eq "$root" "svg http://www.w3.org/2000/svg 0 0 256 256" "the root element, its namespace and view box"

for size in 256 1024; do
    if ! rsvg-convert -w "$size" -h "$size" -o "$work/$size.png" "$svg" 2>"$work/rsvg.err" || [ -s "$work/rsvg.err" ]; then
        check_failed "librsvg cannot draw the icon at $size pixels: $(cat "$work/rsvg.err")"
        continue
    fi
    expect_eq "$(identify -format '%wx%h' "$work/$size.png")" "${size}x$size" "the size of the icon drawn at $size pixels"
done

rsvg-convert -w 32 -h 32 -o "$work/32.png" "$svg" && convert "$xpm" "PNG32:$work/xpm.png" ||
    pkg_fail "cannot draw the 32 x 32 comparison"
difference=$(compare -metric RMSE "$work/xpm.png" "$work/32.png" null: 2>&1 | sed -n 's/.*(\(.*\))/\1/p')
awk -v d="$difference" 'BEGIN { exit !(d != "" && d < 0.25) }' ||
    check_failed "drawn at 32 x 32 the icon differs from the XPM by $difference (RMSE), not below 0.25"

dest="$work/install"
DESTDIR="$dest" cmake --install "$build_dir" --prefix /usr >"$work/install.log" 2>&1 ||
    pkg_fail "cmake --install failed: $(cat "$work/install.log")"
cmp -s "$svg" "$dest/usr/share/icons/hicolor/scalable/apps/wrenset.svg" ||
    check_failed "the installed hicolor/scalable/apps/wrenset.svg is missing or not the source's"

finish
