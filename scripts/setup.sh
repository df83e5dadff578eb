#!/usr/bin/env bash
# Installs the Debian packages that Wrenset needs. Safe to run again: it installs only what is
# missing, and runs `apt-get update` only then.
#     setup.sh            everything: building, the demo and every test, the Windows build's too
#     setup.sh --demo     only building the three programs and running the demo (scripts/demo.sh)
#     setup.sh --windows  only the Windows build (scripts/build-windows.sh) and its tests under
#                         Wine (ctest -L windows), with the Linux test peer they run against
# Another apt or dpkg running at the same time is waited for (up to ten minutes), not failed on.
set -euo pipefail

case ${1:-} in
    "") set_name=all ;;
    --demo) set_name=demo ;;
    --windows) set_name=windows ;;
    *)
        echo "setup.sh: unknown option '$1' (usage: setup.sh [--demo | --windows])" >&2
        exit 2
        ;;
esac

if [ "$(id -u)" -ne 0 ]; then
    echo "setup.sh: run as root (it installs Debian packages)" >&2
    exit 1
fi

demo_packages=(
    # building wrenset, wrenset-cli and wrenset-commission
    build-essential cmake pkg-config libwxgtk3.2-dev libx11-dev libglib2.0-dev zlib1g-dev nlohmann-json3-dev
    # the demo: network namespaces, ISC dhclient as the unit, net-snmp's agent at its new address,
    # and two more clients as units for commission: dhcpcd-base (no service, unlike dhcpcd) and
    # busybox's udhcpc
    iproute2 util-linux procps isc-dhcp-client snmpd dhcpcd-base busybox
)
test_packages=(
    # the unit tests
    googletest libgtest-dev
    # the desktop program needs a font, or wx never paints
    fonts-dejavu-core
    # the other real peers, and jq for the JSON lines
    libcap2-bin dnsmasq-base tshark snmp jq
    # strace shows the record's syncs in their order against the lines that tell them
    strace
    # U-Boot in QEMU as a unit, with a TFTP server for its boot file, and a real DHCP relay; scapy
    # forges ARP frames and DHCPDECLINEs from the unit side and writes relayed requests with
    # longer relay agent information than dhcrelay adds; klibc's ipconfig as a BOOTP client
    qemu-system-arm u-boot-qemu tftpd-hpa isc-dhcp-relay python3-scapy klibc-utils
    # desktop tests under a virtual display
    xvfb xauth openbox xdotool x11-utils imagemagick xclip
    # sanitizers and fuzzing
    clang libclang-rt-14-dev
    # packaging checks
    desktop-file-utils man-db dpkg-dev file librsvg2-bin libxml2-utils lintian
)
windows_packages=(
    # the Windows build (scripts/build-windows.sh): MinGW-w64 for i686, whose posix thread model
    # the toolchain file names; GoogleTest's sources, built with it; nlohmann-json's headers;
    # the installer's and the archive's tools
    cmake g++-mingw-w64-i686 googletest nlohmann-json3-dev nsis zip unzip
    # the Linux test peer that the Windows tests run against, built by build-windows.sh without
    # the desktop program (its configure step asks for GoogleTest and zlib)
    build-essential pkg-config libgtest-dev zlib1g-dev
    # Wine with its 32-bit part to run the programs and tests, in network namespaces
    wine wine32:i386 iproute2 util-linux procps
    # the peers of the Windows tests: net-snmp's agent, DHCP and BOOTP clients as units, a relay
    snmpd isc-dhcp-client dhcpcd-base busybox isc-dhcp-relay
    # wrenset.exe's test under a virtual display
    xvfb xauth xdotool imagemagick fonts-dejavu-core
)
case $set_name in
    all) packages=("${demo_packages[@]}" "${test_packages[@]}" "${windows_packages[@]}") ;;
    demo) packages=("${demo_packages[@]}") ;;
    windows) packages=("${windows_packages[@]}") ;;
esac

# How long to wait for another apt or dpkg to finish, in seconds.
lock_wait=600

# apt-get update [ARG...], waiting for the package lists' lock, which apt's DPkg::Lock::Timeout
# does not cover in Debian 12's apt (it waits only for dpkg's lock).
apt_update() {
    local waited=0 log
    log=$(mktemp)
    until apt-get -o DPkg::Lock::Timeout="$lock_wait" update "$@" 2>"$log"; do
        if ! grep -q 'Could not get lock' "$log" || [ "$waited" -ge "$lock_wait" ]; then
            cat "$log" >&2
            rm -f "$log"
            return 1
        fi
        [ "$waited" -gt 0 ] || echo "setup.sh: waiting for another apt to release the package lists" >&2
        sleep 5
        waited=$((waited + 5))
    done
    cat "$log" >&2
    rm -f "$log"
}

# 32-bit Wine (for the Windows build's tests) comes from the i386 architecture.
if [[ " ${packages[*]} " == *" wine32:i386 "* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ "${#missing[@]}" -gt 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    # Installing isc-dhcp-relay starts its service, which would relay on the host's own
    # interfaces (or, with no server configured, fail and fail the installation with it), and
    # tftpd-hpa's would serve /srv/tftp there: a policy of our own forbids those starts while apt
    # runs, unless the system has a policy.
    policy=/usr/sbin/policy-rc.d
    if [[ " ${missing[*]} " =~ \ (isc-dhcp-relay|tftpd-hpa)\  ]] && [ ! -e "$policy" ]; then
        trap 'rm -f "$policy"' EXIT
        printf '#!/bin/sh\ncase "$1" in isc-dhcp-relay | tftpd-hpa) exit 101 ;; esac\nexit 0\n' >"$policy"
        chmod 755 "$policy"
    fi
    apt_update
    # tshark asks whether non-root users may capture; answer no without a prompt
    echo "wireshark-common wireshark-common/install-setuid boolean false" | debconf-set-selections
    apt-get -o DPkg::Lock::Timeout="$lock_wait" install -y --no-install-recommends "${missing[@]}"
fi

# snmpd, isc-dhcp-relay and tftpd-hpa (when installed) bring services of their own; the tests
# start their own agents, relays and TFTP servers inside namespaces.
for service in snmpd isc-dhcp-relay tftpd-hpa; do
    if command -v systemctl >/dev/null 2>&1; then
        systemctl disable "$service" >/dev/null 2>&1 || true
        if [ -d /run/systemd/system ]; then
            systemctl stop "$service" >/dev/null 2>&1 || true
        fi
    fi
    if [ -x "/etc/init.d/$service" ] && "/etc/init.d/$service" status >/dev/null 2>&1; then
        "/etc/init.d/$service" stop >/dev/null 2>&1 || true
    fi
done
