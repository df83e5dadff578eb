#!/usr/bin/env bash
# The package as an administrator handles it with apt: install, remove, purge, install again,
# reinstall and purge. Installed, the helper alone holds the capability and the group wrenset
# exists; removed, the files but the conffile are gone, the group stays and dpkg still knows the
# package so that a purge can run; purged, the system is as the test found it: accounts, the
# package's folders, dpkg's record.
# All of it happens in a throwaway root, never on the machine itself: an overlay of / whose
# upper layer is a tmpfs, in mount, PID and network namespaces of the test's own, entered with
# chroot. apt reaches no network there, a run never sees another's, and nothing outlives the
# namespaces; the machine's accounts, dpkg's record and the package's folders are checked from
# outside to be as they were. A wrenset already on the machine shows through the overlay, so
# the test first purges it in the throwaway root.
#     lifecycle_test.sh BUILD_DIR WITH_GUI
set -u
source "$(dirname "$0")/packaging_lib.sh"

helper=/usr/libexec/wrenset/wrenset-bind-bootps

# package_paths WITH_GUI: the paths that the package owns or makes, one a line.
package_paths() {
    pkg_expected_files "$1"
    printf '%s\n' /etc/wrenset /usr/libexec/wrenset /usr/share/doc/wrenset /var/lib/wrenset
}

# The test itself, inside the namespaces: lifecycle_test.sh --in-throwaway-root WORK DEB WITH_GUI.
in_throwaway_root() {
    local work=$1 deb=$2 with_gui=$3
    local layers="$work/layers"
    mkdir -p "$layers"
    # An upper layer on the file system of / is refused (it overlaps the lower one).
    mount -t tmpfs -o mode=0755 wrenset-lifecycle "$layers" || pkg_fail "cannot mount a tmpfs on $layers"
    mkdir "$layers/upper" "$layers/work" "$layers/root"
    root="$layers/root"
    mount -t overlay wrenset-lifecycle -o "lowerdir=/,upperdir=$layers/upper,workdir=$layers/work" "$root" ||
        pkg_fail "cannot mount an overlay of / on $root"
    # The lower layer shows none of the machine's other mounts: the root gets a /proc of its own
    # PID namespace and the machine's devices.
    mount -t proc proc "$root/proc" || pkg_fail "cannot mount /proc in the throwaway root"
    mount --rbind /dev "$root/dev" || pkg_fail "cannot bind /dev in the throwaway root"

    in_root() { chroot "$root" "$@"; }

    # postinst gives the helper its capability, which the upper layer must be able to hold.
    local probe
    probe=$(mktemp -p "$root/tmp" wrenset-cap-probe.XXXXXX) || pkg_fail "cannot make a file in the throwaway root"
    if ! setcap cap_net_bind_service=ep "$probe" 2>/dev/null ||
        [ "$(getcap "$probe" | awk '{ print $2 }')" != cap_net_bind_service=ep ]; then
        pkg_skip "the throwaway root's upper layer (tmpfs) does not hold file capabilities on this kernel"
    fi
    rm -f -- "$probe"

    # The package from the root's own folder, readable by apt's unprivileged account.
    mkdir -m 0755 "$root/wrenset-lifecycle"
    cp "$deb" "$root/wrenset-lifecycle/"
    chmod 0644 "$root/wrenset-lifecycle/${deb##*/}"
    local root_deb="/wrenset-lifecycle/${deb##*/}"

    package_status() { in_root dpkg-query -W -f='${Status}' wrenset 2>/dev/null; }

    # apt_run ACTION ARG...: apt-get in the throwaway root, as an administrator runs it.
    apt_run() {
        local action=$1
        shift
        in_root env DEBIAN_FRONTEND=noninteractive apt-get "$action" -y --no-install-recommends "$@" \
            >"$work/apt-$action.log" 2>&1 || pkg_fail "apt-get $action $*: $(tail -n 20 "$work/apt-$action.log")"
    }

    case "$(package_status)" in
        "" | "unknown ok not-installed") ;;
        *)
            echo "wrenset is on this machine ($(package_status)): purging it in the throwaway root first"
            apt_run purge wrenset
            ;;
    esac

    local paths
    mapfile -t paths < <(package_paths "$with_gui")
    # What the package may change in the root, in one text to compare.
    root_state() {
        echo "package: $(package_status)"
        echo "group: $(in_root getent group wrenset)"
        echo "user: $(in_root getent passwd wrenset)"
        in_root md5sum /etc/group /etc/gshadow /etc/passwd /etc/shadow
        local path
        for path in "${paths[@]}"; do
            [ ! -e "$root$path" ] || echo "present: $path"
        done
        in_root dpkg-statoverride --list | grep wrenset
    }
    local found
    found=$(root_state)

    # Everything the package needs is on the machine already, so installing it adds it alone,
    # and apt has nothing to fetch.
    local new
    new=$(in_root apt-get -s install --no-install-recommends "$root_deb" 2>&1 | awk '/^Inst / { print $2 }')
    [ "$new" = wrenset ] || pkg_fail "installing the package would also install: $(echo $new)"

    expect_installed() {
        local what=$1 path
        expect_eq "$(package_status)" "install ok installed" "$what: dpkg's record"
        for path in $(pkg_expected_files "$with_gui"); do
            [ -f "$root$path" ] || check_failed "$what: $path is missing"
        done
        local gid
        gid=$(in_root getent group wrenset | cut -d: -f3)
        [ -n "$gid" ] || check_failed "$what: no group wrenset"
        expect_eq "$(in_root stat -c '%U:%G %a' "$helper")" "root:wrenset 750" "$what: the helper's owner and mode"
        expect_eq "$(in_root getcap "$helper" | awk '{ print $2 }')" cap_net_bind_service=ep \
            "$what: the helper's capability"
        expect_eq "$(in_root getcap /usr/bin/wrenset-cli /usr/bin/wrenset 2>/dev/null)" "" \
            "$what: the programs' capabilities"
        expect_eq "$(in_root /usr/bin/wrenset-cli --version)" "Wrenset        Version  2.0" \
            "$what: wrenset-cli --version"
    }

    apt_run install "$root_deb"
    expect_installed "installed"
    local gid
    gid=$(in_root getent group wrenset | cut -d: -f3)

    apt_run remove wrenset
    expect_eq "$(package_status)" "deinstall ok config-files" "removed: dpkg's record"
    local path
    # The administrator's conffiles (the units file) stay until the purge, as dpkg keeps them.
    for path in $(pkg_expected_files "$with_gui"); do
        if [[ "$path" == /etc/* ]]; then
            [ -e "$root$path" ] || check_failed "removed: the conffile $path is gone before the purge"
        else
            [ ! -e "$root$path" ] || check_failed "removed: $path is still there"
        fi
    done
    expect_eq "$(in_root getent group wrenset | cut -d: -f3)" "$gid" "removed: the group"

    apt_run purge wrenset
    expect_file <(root_state) "$found"$'\n' "purged after a remove: the root"

    apt_run install "$root_deb"
    apt_run install --reinstall "$root_deb"
    expect_installed "reinstalled"
    apt_run purge wrenset
    expect_file <(root_state) "$found"$'\n' "purged while installed: the root"

    finish
}

if [ "${1:-}" = --in-throwaway-root ]; then
    in_throwaway_root "$2" "$3" "$4"
fi

build_dir=$1 with_gui=$2

[ "$(id -u)" -eq 0 ] || pkg_skip "needs root to mount the throwaway root"
for tool in apt-get chroot dpkg-query getcap getent md5sum setcap unshare; do
    command -v "$tool" >/dev/null || pkg_fail "needs $tool (scripts/setup.sh installs it)"
done
unshare --mount --net --pid --fork true 2>/dev/null || pkg_skip "unshare --mount --net --pid does not work here"

work=$(mktemp -d)
cleanup() {
    local status=$?
    rm -rf -- "$work"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
pkg_build_deb "$build_dir" "$work/out"

# What the test must leave as it found it on the machine itself, in one text to compare.
machine_state() {
    echo "package: $(dpkg-query -W -f='${Status}' wrenset 2>/dev/null)"
    echo "group: $(getent group wrenset)"
    echo "user: $(getent passwd wrenset)"
    md5sum /var/lib/dpkg/status /etc/group /etc/gshadow /etc/passwd /etc/shadow
    local path
    for path in $(package_paths "$with_gui"); do
        [ ! -e "$path" ] || echo "present: $path: $(stat -c '%U:%G %a' "$path") $(getcap "$path" 2>/dev/null)"
    done
    dpkg-statoverride --list | grep wrenset
}
found=$(machine_state)

# The namespaces, and with them every mount and process of the throwaway root, end with it.
unshare --mount --propagation private --net --pid --fork --kill-child \
    bash "$0" --in-throwaway-root "$work" "$PKG_DEB" "$with_gui"
status=$?
expect_file <(machine_state) "$found"$'\n' "the machine after the test"
[ "$FAILURES" -gt 0 ] || [ "$status" -eq 0 ] || exit "$status"
finish
