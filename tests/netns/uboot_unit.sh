# uboot_unit.sh: U-Boot in QEMU as the unit, on the unit end of a pair made by netns.sh. Source it
# after netns_setup.
#
#   uboot_unit_require
#       Skips (exit 77; fails under CI) unless qemu-system-arm and Debian's U-Boot image for
#       qemu_arm are installed.
#
#   uboot_unit_start SECONDS
#       Joins the unit end of the veth pair and a tap device on a bridge inside $NETNS_UNIT and
#       starts qemu-system-arm (plain emulation) inside that namespace under `timeout SECONDS`,
#       its one NIC on the tap and nothing else: no user-mode network, no monitor, no display.
#       The serial console is a pair of FIFOs in $NETNS_TMP/uboot; everything U-Boot prints goes
#       to $UBOOT_LOG. Stops the autoboot countdown and returns at U-Boot's prompt, or fails.
#       Sets UBOOT_PID (for netns_stop; the netns.sh trap ends it on every other path) and
#       UBOOT_MAC, the hardware address that U-Boot uses (its `ethaddr`, lower case with colons).
#
#   uboot_unit_command SECONDS COMMAND
#       Types COMMAND at the prompt and waits at most SECONDS for it to finish. What it printed
#       (without the echoed command line) goes to $UBOOT_OUTPUT; returns 1 if it did not finish.
#
#   uboot_unit_type COMMAND
#   uboot_unit_await SECONDS
#       The two halves of uboot_unit_command, for a command that runs while the test does more.
#
#   uboot_unit_env NAME...
#       Prints `printenv NAME...` as U-Boot answers it, one "name=value" line each. (Call these
#       in the test's own shell, not in $(...): they count the commands typed.)

UBOOT_IMAGE=/usr/lib/u-boot/qemu_arm/u-boot.bin
UBOOT_BRIDGE=wbridge0
UBOOT_TAP=wtap0
UBOOT_COMMANDS=0

uboot_unit_require() {
    netns_require qemu-system-arm
    [ -r "$UBOOT_IMAGE" ] || netns_skip "needs $UBOOT_IMAGE (package u-boot-qemu)"
}

uboot_unit_start() {
    local seconds=$1 dir="$NETNS_TMP/uboot"
    mkdir -p "$dir"
    UBOOT_LOG="$dir/console.log"
    UBOOT_OUTPUT="$dir/output"
    : >"$UBOOT_LOG"

    # The bridge joins the guest's tap with the unit end, so the admin side reaches the guest
    # through the veth pair and the guest reaches nothing else.
    ip -n "$NETNS_UNIT" link add "$UBOOT_BRIDGE" type bridge forward_delay 0 ||
        netns_fail "cannot add the bridge in $NETNS_UNIT"
    ip -n "$NETNS_UNIT" tuntap add dev "$UBOOT_TAP" mode tap || netns_fail "cannot add the tap device"
    ip -n "$NETNS_UNIT" link set "$NETNS_UNIT_IF" master "$UBOOT_BRIDGE"
    ip -n "$NETNS_UNIT" link set "$UBOOT_TAP" master "$UBOOT_BRIDGE"
    ip -n "$NETNS_UNIT" link set "$UBOOT_TAP" up
    ip -n "$NETNS_UNIT" link set "$UBOOT_BRIDGE" up

    # QEMU opens console.in and console.out; reading and writing them needs no other tool.
    mkfifo "$dir/console.in" "$dir/console.out"
    netns_start "$seconds" "$NETNS_UNIT" qemu-system-arm -machine virt -cpu cortex-a15 -m 128 -accel tcg \
        -nodefaults -no-user-config -display none -monitor none -bios "$UBOOT_IMAGE" \
        -serial "pipe:$dir/console" \
        -netdev "tap,id=unit,ifname=$UBOOT_TAP,script=no,downscript=no" \
        -device "virtio-net-pci,netdev=unit,romfile=" >"$dir/qemu.out" 2>&1
    UBOOT_PID=$NETNS_PID
    netns_start "$seconds" "$NETNS_UNIT" cat "$dir/console.out" >>"$UBOOT_LOG"
    # Held open for the whole run: U-Boot's input.
    exec {UBOOT_INPUT}<>"$dir/console.in"

    netns_await_text "$UBOOT_LOG" "Hit any key to stop autoboot" 60 ||
        netns_fail "U-Boot never offered to stop its autoboot: $(cat "$dir/qemu.out" "$UBOOT_LOG")"
    printf '\n' >&"$UBOOT_INPUT"
    # U-Boot keeps an address of its own in its environment rather than the NIC's.
    uboot_unit_env ethaddr >"$dir/ethaddr"
    UBOOT_MAC=$(sed -n 's/^ethaddr=//p' "$dir/ethaddr" | tr 'A-F' 'a-f')
    [ -n "$UBOOT_MAC" ] || netns_fail "U-Boot never gave its prompt and its ethaddr: $(cat "$UBOOT_LOG")"
}

uboot_unit_command() {
    uboot_unit_type "$2"
    uboot_unit_await "$1"
}

uboot_unit_type() {
    UBOOT_COMMANDS=$((UBOOT_COMMANDS + 1))
    # The mark is printed on a line of its own only once the command has finished; the echo of
    # the typed line holds it after "echo ", so a whole-line match cannot mistake one for the other.
    UBOOT_MARK="wrenset-done-$UBOOT_COMMANDS"
    UBOOT_START=$(($(wc -l <"$UBOOT_LOG") + 1))
    printf '%s; echo %s\n' "$1" "$UBOOT_MARK" >&"$UBOOT_INPUT"
}

uboot_unit_await() {
    local left=$(($1 * 20))
    until tail -n "+$UBOOT_START" "$UBOOT_LOG" | tr -d '\r' | grep -qx -- "$UBOOT_MARK"; do
        if [ "$left" -eq 0 ]; then
            tail -n "+$UBOOT_START" "$UBOOT_LOG" | tr -d '\r' >"$UBOOT_OUTPUT"
            return 1
        fi
        sleep 0.05
        left=$((left - 1))
    done
    tail -n "+$UBOOT_START" "$UBOOT_LOG" | tr -d '\r' |
        awk -v mark="$UBOOT_MARK" '$0 == mark { exit } seen { print } index($0, "echo " mark) { seen = 1 }' >"$UBOOT_OUTPUT"
}

uboot_unit_env() {
    uboot_unit_command 10 "printenv $*" || return 1
    grep -E "^($(IFS='|'; echo "$*"))=" "$UBOOT_OUTPUT"
}
