#!/usr/bin/env bash
# The package's service: systemd-analyze verify accepts the unit as packaged, with the packaged
# wrenset-cli and its manual page at their installed paths; systemd-analyze security rates its
# sandbox below 3.0 (OK or better); it runs as a notifying service reloaded by SIGHUP, is
# installed but enabled by nothing in the package, and the example units file is a conffile.
# verify runs in a mount namespace of its own in which the unpacked package's /usr/bin and
# manual pages lie over the machine's: nothing is installed, enabled or started.
#     service_test.sh BUILD_DIR
set -u
source "$(dirname "$0")/packaging_lib.sh"
build_dir=$1
unit=usr/lib/systemd/system/wrenset-serve.service

command -v systemd-analyze >/dev/null || pkg_skip "needs systemd-analyze"
[ "$(id -u)" -eq 0 ] || pkg_skip "needs root for a mount namespace"

work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT
pkg_build_deb "$build_dir" "$work/out"
root="$work/root"
dpkg-deb -x "$PKG_DEB" "$root"
dpkg-deb --control "$PKG_DEB" "$work/control"
[ -f "$root/$unit" ] || pkg_fail "the package has no /$unit"

verify=$(unshare --mount --propagation private sh -c '
    mount -t overlay overlay -o "lowerdir=$1/usr/bin:/usr/bin" /usr/bin &&
    mount -t overlay overlay -o "lowerdir=$1/usr/share/man/man1:/usr/share/man/man1" /usr/share/man/man1 &&
    exec systemd-analyze verify "$1/$2"' sh "$root" "$unit" 2>&1)
status=$?
[ "$status" -eq 0 ] && [ -z "$verify" ] || check_failed "systemd-analyze verify (status $status): $verify"

security=$(systemd-analyze security --offline=yes "$root/$unit" 2>&1)
exposure=$(sed -n 's/.*Overall exposure level for wrenset-serve\.service: \([0-9.]*\).*/\1/p' <<<"$security")
echo "exposure: $exposure"
[ -n "$exposure" ] || check_failed "systemd-analyze security gave no exposure: $security"
[ -z "$exposure" ] || awk -v e="$exposure" 'BEGIN { exit !(e < 3.0) }' ||
    check_failed "the service's exposure is $exposure, not below 3.0: $security"

setting() { sed -n "s/^$1=//p" "$root/$unit"; }
expect_eq "$(setting Type)" notify "Type"
expect_eq "$(setting ExecReload)" '/bin/kill -HUP $MAINPID' "ExecReload"
expect_eq "$(setting ExecStart)" \
    "/usr/bin/wrenset-cli serve --units /etc/wrenset/units.csv --record /var/lib/wrenset/record.csv" "ExecStart"
expect_eq "$(setting AmbientCapabilities)" CAP_NET_BIND_SERVICE "AmbientCapabilities"
expect_eq "$(setting CapabilityBoundingSet)" CAP_NET_BIND_SERVICE "CapabilityBoundingSet"

# Disabled until the administrator enables it: no link made, no systemctl in a maintainer script.
links=$(cd "$root" && find . -path './etc/systemd/*' -o -path './usr/lib/systemd/system/*.wants*')
[ -z "$links" ] || check_failed "the package enables the service: $links"
for script in postinst prerm postrm; do
    ! grep -qE 'systemctl|deb-systemd' "$work/control/$script" || check_failed "$script enables or starts a service"
done
expect_eq "$(cat "$work/control/conffiles" 2>/dev/null)" /etc/wrenset/units.csv "the package's conffiles"
uncommented=$(grep -v '^#' "$root/etc/wrenset/units.csv")
[ -z "$uncommented" ] || check_failed "the example units file lists units: $uncommented"

finish
