#!/usr/bin/env bash
# The package's own maintainer scripts, run as dpkg runs them on the unpacked package, with a
# private copy of /etc: the post-install step adds the system group wrenset once, makes the bind
# helper root:wrenset mode 0750 with the capability cap_net_bind_service and leaves the programs
# without one, and does so again without harm; a setcap that fails warns and does not fail the
# step; the pre-removal step takes the capability off and an aborted upgrade puts it back; a
# purge removes the group if the post-install step made it, and only then.
#     maintainer_scripts_test.sh BUILD_DIR WITH_GUI
set -u
source "$(dirname "$0")/packaging_lib.sh"
build_dir=$1 with_gui=$2

[ "$(id -u)" -eq 0 ] || pkg_skip "needs root to give files owners and capabilities"
for tool in unshare getcap setcap addgroup setpriv findmnt; do
    command -v "$tool" >/dev/null || pkg_fail "needs $tool (scripts/setup.sh installs it)"
done
unshare --mount true 2>/dev/null || pkg_skip "unshare --mount does not work here"

pkg_scratch_dir
work=$PKG_SCRATCH
trap 'rm -rf -- "$work"' EXIT
pkg_build_deb "$build_dir" "$work/out"
dpkg-deb --control "$PKG_DEB" "$work/control"
etc="$work/private/etc"
pkg_private_etc "$etc"
pristine_etc="$work/private/pristine-etc"
cp -a "$etc" "$pristine_etc"
host_groups=$(md5sum </etc/group)

helper=/usr/libexec/wrenset/wrenset-bind-bootps
programs=(/usr/bin/wrenset-cli)
[ "$with_gui" = ON ] && programs+=(/usr/bin/wrenset)
made_group=/var/lib/wrenset/made-group

# unpack ROOT: the package's files in ROOT, as dpkg leaves them before the post-install step.
unpack() {
    mkdir -p "$1"
    dpkg-deb -x "$PKG_DEB" "$1"
}

# step ROOT NAME SCRIPT ARG...: runs the maintainer script; a failure fails the check NAME.
step() {
    local root=$1 name=$2 script=$3
    shift 3
    pkg_maintainer_script "$root" "$etc" "$work/control/$script" "$@" >"$work/$name.log" 2>&1 ||
        check_failed "$script $* failed: $(cat "$work/$name.log")"
}

# expect_helper ROOT WHAT OWNER MODE CAPABILITY: the helper's owner, mode and capability, and no
# capability on any program.
expect_helper() {
    local root=$1 what=$2 owner=$3 mode=$4 capability=$5 program
    expect_eq "$(stat -c '%U:%g %a' "$root$helper")" "$owner $mode" "$what: owner and mode of the helper"
    expect_eq "$(getcap "$root$helper" | awk '{ print $2 }')" "$capability" "$what: capability of the helper"
    for program in "${programs[@]}"; do
        expect_eq "$(stat -c '%U:%G %a' "$root$program")" "root:root 755" "$what: owner and mode of $program"
        expect_eq "$(getcap "$root$program")" "" "$what: capability of $program"
    done
}

root="$work/root"
unpack "$root"
step "$root" first postinst configure
gid=$(pkg_group_id "$etc")
[ -n "$gid" ] || pkg_fail "postinst configure added no group wrenset"
first_system_gid=$(sed -n 's/^FIRST_SYSTEM_GID=//p' "$etc/adduser.conf")
last_system_gid=$(sed -n 's/^LAST_SYSTEM_GID=//p' "$etc/adduser.conf")
[ "$gid" -ge "${first_system_gid:-100}" ] && [ "$gid" -le "${last_system_gid:-999}" ] ||
    check_failed "the group wrenset ($gid) is not a system group"
[ -f "$root$made_group" ] || check_failed "postinst configure left no note that it made the group"
expect_helper "$root" "after configure" "root:$gid" 750 cap_net_bind_service=ep
expect_eq "$(md5sum </etc/group)" "$host_groups" "the machine's own /etc/group"

step "$root" again postinst configure
expect_eq "$(grep -c '^wrenset:' "$etc/group")" 1 "groups named wrenset after a second configure"
expect_eq "$(pkg_group_id "$etc")" "$gid" "the group's id after a second configure"
expect_helper "$root" "after a second configure" "root:$gid" 750 cap_net_bind_service=ep

step "$root" prerm-upgrade prerm upgrade 2.0-1
expect_helper "$root" "after prerm upgrade" "root:$gid" 750 ""
step "$root" abort postinst abort-upgrade 2.0-1
expect_helper "$root" "after postinst abort-upgrade" "root:$gid" 750 cap_net_bind_service=ep
step "$root" prerm-remove prerm remove
expect_helper "$root" "after prerm remove" "root:$gid" 750 ""

# Remove keeps the group (its members stay members); purge takes it and the note away and leaves
# /etc as it was before the first configure.
step "$root" postrm-remove postrm remove
expect_eq "$(pkg_group_id "$etc")" "$gid" "the group after postrm remove"
step "$root" purge postrm purge
expect_eq "$(pkg_group_id "$etc")" "" "the group after postrm purge"
[ ! -e "$root${made_group%/*}" ] || check_failed "postrm purge left ${made_group%/*}"
for file in group gshadow passwd shadow; do
    cmp -s "$etc/$file" "$pristine_etc/$file" || check_failed "/etc/$file differs after purge from before install"
done
step "$root" purge-again postrm purge

# Once the service has run, systemd has moved the state folder under /var/lib/private and left a
# link in its place (DynamicUser): a purge still takes the group and the note, and keeps the record.
root="$work/service-ran"
unpack "$root"
step "$root" service-configure postinst configure
mkdir -p "$root/var/lib/private"
mv "$root${made_group%/*}" "$root/var/lib/private/wrenset"
ln -s private/wrenset "$root${made_group%/*}"
: >"$root/var/lib/private/wrenset/record.csv"
step "$root" service-purge postrm purge
expect_eq "$(pkg_group_id "$etc")" "" "the group after a purge once the service ran"
[ ! -e "$root/var/lib/private/wrenset/made-group" ] || check_failed "a purge once the service ran left the note"
[ -f "$root/var/lib/private/wrenset/record.csv" ] || check_failed "a purge once the service ran took the record"

# A group that was there before the package: it is used, and a purge leaves it.
pkg_maintainer_script "$root" "$etc" "$(command -v addgroup)" --quiet --system wrenset >"$work/own.log" 2>&1 ||
    pkg_fail "cannot add the group in the private /etc: $(cat "$work/own.log")"
own_gid=$(pkg_group_id "$etc")
root="$work/group-before"
unpack "$root"
step "$root" own-configure postinst configure
[ ! -e "$root$made_group" ] || check_failed "postinst configure noted that it made a group that was there before"
expect_helper "$root" "with a group from before" "root:$own_gid" 750 cap_net_bind_service=ep
step "$root" own-purge postrm purge
expect_eq "$(pkg_group_id "$etc")" "$own_gid" "a group from before, after postrm purge"

# A file system without file capabilities: setcap fails, the step warns and still succeeds.
stub="$work/stub"
mkdir -p "$stub"
printf '#!/bin/sh\necho "Failed to set capabilities on file \\"$2\\" (Operation not supported)" >&2\nexit 1\n' >"$stub/setcap"
chmod 0755 "$stub/setcap"
root="$work/no-capabilities"
unpack "$root"
status=0
PATH="$stub:$PATH" pkg_maintainer_script "$root" "$etc" "$work/control/postinst" configure \
    >"$work/nocap.out" 2>"$work/nocap.err" || status=$?
expect_eq "$status" 0 "postinst configure where setcap fails: exit status"
grep -qF "setcap cap_net_bind_service=+ep $helper failed" "$work/nocap.err" ||
    check_failed "no warning for the helper where setcap fails: $(cat "$work/nocap.err")"
expect_helper "$root" "where setcap fails" "root:$own_gid" 750 ""

finish
