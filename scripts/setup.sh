#!/usr/bin/env bash
# Installs every Debian package that building, the demo and the tests need. Safe to run again.
set -euo pipefail

if [ "$(id -u)" -ne 0 ]; then
    echo "setup.sh: run as root (it installs Debian packages)" >&2
    exit 1
fi

packages=(
    # build
    build-essential cmake pkg-config googletest libgtest-dev libwxgtk3.2-dev libx11-dev zlib1g-dev
    nlohmann-json3-dev
    # the desktop program needs a font, or wx never paints
    fonts-dejavu-core
    # network namespaces and the real peers
    iproute2 util-linux procps libcap2-bin isc-dhcp-client dnsmasq-base tshark snmpd snmp jq
    # U-Boot in QEMU as a unit, and a real DHCP relay
    qemu-system-arm u-boot-qemu isc-dhcp-relay
    # DHCP clients as units: dhcpcd-base (no service, unlike dhcpcd) and busybox's udhcpc
    dhcpcd-base busybox
    # desktop tests under a virtual display
    xvfb xauth openbox xdotool x11-utils imagemagick xclip
    # sanitizers and fuzzing
    clang libclang-rt-14-dev
    # packaging checks
    desktop-file-utils man-db dpkg-dev file librsvg2-bin libxml2-utils
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ "${#missing[@]}" -gt 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    # Installing isc-dhcp-relay starts its service, which would relay on the host's own
    # interfaces (or, with no server configured, fail and fail the installation with it): a
    # policy of our own forbids that one start while apt runs, unless the system has a policy.
    policy=/usr/sbin/policy-rc.d
    if [[ " ${missing[*]} " == *" isc-dhcp-relay "* ]] && [ ! -e "$policy" ]; then
        trap 'rm -f "$policy"' EXIT
        printf '#!/bin/sh\n[ "$1" = isc-dhcp-relay ] && exit 101\nexit 0\n' >"$policy"
        chmod 755 "$policy"
    fi
    apt-get update
    # tshark asks whether non-root users may capture; answer no without a prompt
    echo "wireshark-common wireshark-common/install-setuid boolean false" | debconf-set-selections
    apt-get install -y --no-install-recommends "${missing[@]}"
fi

# snmpd and isc-dhcp-relay bring services of their own; the tests start their own agents and
# relays inside namespaces.
for service in snmpd isc-dhcp-relay; do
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
