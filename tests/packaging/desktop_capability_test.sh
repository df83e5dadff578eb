#!/usr/bin/env bash
# The packaged desktop program, unpacked (not installed) and set up by the package's own
# post-install step, does its main job for an unprivileged member of the group wrenset, while
# holding no capability itself: started from the admin side of a namespace pair as nobody in the
# group, Admin > Configure with four good fields gets port 67 from the bind helper and the unit's
# request gets the five replies. A GTK module that the member names in GTK_MODULES is loaded into
# it and cannot bind TCP port 80. Once the pre-removal step has taken the helper's capability
# off, the same Configure shows "Bind error", then "WSAEACCES:".
#     desktop_capability_test.sh CLI PEER FD_AUDIT BUILD_DIR GTK_MODULE
set -u
build_dir=$4 module=$5
here=$(dirname "$0")
source "$here/packaging_lib.sh"
source "$here/../netns/bootp_lib.sh" "$1" "$2" "$3"
netns_require setpriv unshare getcap findmnt dpkg-deb cpack

pkg_configured_package "$build_dir"
[ -f "$PKG_ROOT/usr/bin/wrenset" ] || netns_fail "the package holds no /usr/bin/wrenset"
expect_eq "$(getcap "$PKG_ROOT/usr/bin/wrenset")" "" "the desktop program's capability"

# The desktop program as the member starts it: nobody, in the group, with a home of its own, the
# packaged helper at its installed path.
pkg_packaged_runner "$PKG_SCRATCH/as-member" "$PKG_GID"
member="$PKG_SCRATCH/wrenset-as-member"
printf '#!/bin/sh\nexec %s %s\n' "$PKG_SCRATCH/as-member" "$PKG_ROOT/usr/bin/wrenset" >"$member"
chmod 0755 "$member"
cp "$module" "$PKG_SCRATCH/module.so"
chmod 0644 "$PKG_SCRATCH/module.so"
report="$PKG_SCRATCH/home/module-report"

source "$here/../gui/gui_lib.sh"
gui_require "$member"
gui_setup

# A member, with the hostile module loaded: the program runs as nobody with no effective
# capability, the module's bind of TCP port 80 is refused, and the unit is answered.
GTK_MODULES="$PKG_SCRATCH/module.so" WRENSET_MODULE_REPORT=$report gui_start_wrenset "$NETNS_ADMIN"
expect_eq "$(awk '/^Uid:/ { print $2, $3 } /^Groups:/ { print $2 } /^CapEff:/ { print $2 }' "/proc/$GUI_PID/status" |
    tr '\n' ' ')" "65534 65534 $PKG_GID 0000000000000000 " "the running program's user, group and capabilities"
expect_eq "$(cat "$report" 2>/dev/null || echo "no report: the module was not loaded")" EACCES \
    "the GTK module's bind of TCP port 80"
gui_configure_from_menu "$UNIT_IP" "$UNIT_MASK" "$UNIT_GW" "$UNIT_HW"
peer member --hw "$UNIT_HW" --xid 600d0067 --replies 5 --wait-ms 20000
expect_file "$NETNS_TMP/member.replies" \
    "$(expected_replies 5 "$NETNS_ADMIN_ADDRESS" "$NETNS_UNIT_IF" \
        "$(expected_reply 600d0067 "$UNIT_HW" "$UNIT_IP" "$UNIT_MASK" "$UNIT_GW")")"$'\n' "a member: replies"
gui_exit_from_menu check_failed "a member:"

# Without the helper's capability: the step's message, then the error's name, each in a box
# titled with the program's name.
pkg_packaged_step prerm remove
gui_start_wrenset "$NETNS_ADMIN"
gui_configure_from_menu "$UNIT_IP" "$UNIT_MASK" "$UNIT_GW" "$UNIT_HW"
for expected in "Bind error" "WSAEACCES:"; do
    box=$(gui_wait_window '^wrenset$') || gui_fail "without the capability: no box saying '$expected'"
    expect_eq "$(gui_message_text "$box")" "$expected" "without the capability: the message box"
    gui_key Return
    gui_wait_closed "$box" "the box saying '$expected' did not close"
done
gui_exit_from_menu check_failed "without the capability:"

finish
