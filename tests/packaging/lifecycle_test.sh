#!/usr/bin/env bash
# The package on this machine, as an administrator handles it with apt: install, remove, purge,
# install again, reinstall and purge. Installed, the helper alone holds the capability and the
# group wrenset exists; removed, the files are gone, the group stays and dpkg still knows the
# package so that a purge can run; purged, the machine is as the test found it: accounts, the
# package's folders, dpkg's record. The test takes a lock so that two runs never overlap, refuses
# to touch a wrenset that is already installed, and purges what it installed on any failure.
#     lifecycle_test.sh BUILD_DIR WITH_GUI
set -u
source "$(dirname "$0")/packaging_lib.sh"
build_dir=$1 with_gui=$2

[ "$(id -u)" -eq 0 ] || pkg_skip "needs root to install a package"
for tool in apt-get dpkg-query flock getcap getent; do
    command -v "$tool" >/dev/null || pkg_fail "needs $tool (scripts/setup.sh installs it)"
done

# One run at a time on this machine, from whichever build tree.
mkdir -p /run/lock
exec {lock}>/run/lock/wrenset-package-lifecycle.lock
flock -w 600 "$lock" || pkg_fail "another run held the package lock for ten minutes"

package_status() { dpkg-query -W -f='${Status}' wrenset 2>/dev/null; }
case "$(package_status)" in
    "" | "unknown ok not-installed") ;;
    *) pkg_skip "wrenset is already on this machine ($(package_status)); this test installs and purges it" ;;
esac

work=$(mktemp -d)
chmod 0755 "$work"
installed_here=no
cleanup() {
    local status=$?
    if [ "$installed_here" = yes ] && [ -n "$(package_status)" ]; then
        echo "cleaning up: purging the package this test installed" >&2
        apt-get -o DPkg::Lock::Timeout=600 purge -y wrenset >/dev/null 2>&1 ||
            echo "FAIL: could not purge wrenset; purge it by hand" >&2
    fi
    rm -rf -- "$work"
    exit "$status"
}
trap cleanup EXIT
# A time-out or Ctrl+C ends the script through the EXIT trap, which purges.
trap 'exit 143' TERM
trap 'exit 130' INT
pkg_build_deb "$build_dir" "$work/out"
chmod 0644 "$PKG_DEB"

helper=/usr/libexec/wrenset/wrenset-bind-bootps
package_paths=($(pkg_expected_files "$with_gui") /usr/libexec/wrenset /usr/share/doc/wrenset /var/lib/wrenset)

# What the package may change on the machine, in one text to compare.
machine_state() {
    echo "package: $(package_status)"
    echo "group: $(getent group wrenset)"
    echo "user: $(getent passwd wrenset)"
    md5sum /etc/group /etc/gshadow /etc/passwd /etc/shadow
    local path
    for path in "${package_paths[@]}"; do
        [ ! -e "$path" ] || echo "present: $path"
    done
    dpkg-statoverride --list | grep wrenset
}
found=$(machine_state)

# apt_run ACTION ARG...: apt-get as an administrator runs it, waiting for another apt to finish.
apt_run() {
    local action=$1
    shift
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 "$action" -y --no-install-recommends "$@" \
        >"$work/apt-$action.log" 2>&1 || pkg_fail "apt-get $action $*: $(tail -n 20 "$work/apt-$action.log")"
}

# Everything the package needs is on the machine already, so installing it adds it alone.
new=$(apt-get -s install --no-install-recommends "$PKG_DEB" 2>&1 | awk '/^Inst / { print $2 }')
[ "$new" = wrenset ] || pkg_fail "installing the package would also install: $(echo $new)"

expect_installed() {
    local what=$1 path
    expect_eq "$(package_status)" "install ok installed" "$what: dpkg's record"
    for path in $(pkg_expected_files "$with_gui"); do
        [ -f "$path" ] || check_failed "$what: $path is missing"
    done
    local gid
    gid=$(getent group wrenset | cut -d: -f3)
    [ -n "$gid" ] || check_failed "$what: no group wrenset"
    expect_eq "$(stat -c '%U:%G %a' "$helper")" "root:wrenset 750" "$what: the helper's owner and mode"
    expect_eq "$(getcap "$helper" | awk '{ print $2 }')" cap_net_bind_service=ep "$what: the helper's capability"
    expect_eq "$(getcap /usr/bin/wrenset-cli /usr/bin/wrenset 2>/dev/null)" "" "$what: the programs' capabilities"
    expect_eq "$(/usr/bin/wrenset-cli --version)" "Wrenset        Version  2.0" "$what: wrenset-cli --version"
}

installed_here=yes
apt_run install "$PKG_DEB"
expect_installed "installed"
gid=$(getent group wrenset | cut -d: -f3)

apt_run remove wrenset
expect_eq "$(package_status)" "deinstall ok config-files" "removed: dpkg's record"
for path in $(pkg_expected_files "$with_gui"); do
    [ ! -e "$path" ] || check_failed "removed: $path is still there"
done
expect_eq "$(getent group wrenset | cut -d: -f3)" "$gid" "removed: the group"

apt_run purge wrenset
expect_file <(machine_state) "$found"$'\n' "purged after a remove: the machine"

apt_run install "$PKG_DEB"
apt_run install --reinstall "$PKG_DEB"
expect_installed "reinstalled"
apt_run purge wrenset
expect_file <(machine_state) "$found"$'\n' "purged while installed: the machine"

finish
