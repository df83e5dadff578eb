#!/usr/bin/env bash
# wrenset-commission.exe under Wine on a virtual display, driven by the keyboard as a person
# would, one Wine prefix for the whole script: a units file of three units opened through File >
# Open Units shows them in the Units list and counts them in the status bar; Unit > Add suggests
# the next free address; started with a faulty units file and --serve, it shows the file's faults
# by line and serves nothing. The lists and the status bar are read by the test's Win32 helper, since
# xdotool sees only window titles.
#     commission_window.sh COMMISSION_EXE WINDOW_TEXTS_EXE
set -u
COMMISSION_EXE=$1
WINDOW_TEXTS_EXE=$2
for _file in "$COMMISSION_EXE" "$WINDOW_TEXTS_EXE"; do
    [ -f "$_file" ] || { echo "FAIL: no such file '$_file' (arguments: COMMISSION_EXE WINDOW_TEXTS_EXE)" >&2; exit 1; }
done
here=$(dirname "$0")
source "$here/../netns/netns.sh"
source "$here/../netns/checks.sh"

TITLE="Wrenset Commissioning"
mask=255.255.255.0
gateway=192.0.2.254
names=("unit 0" "unit 1" "unit 2")
hws=(02:00:00:00:00:41 02:00:00:00:00:42 02:00:00:00:00:43)
ips=(192.0.2.41 192.0.2.42 192.0.2.43)

netns_require wine wineserver Xvfb xdotool ss
netns_setup unit
source "$here/wine_lib.sh"
wine_require

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$NETNS_TMP/display" 2>"$NETNS_TMP/xvfb.err" &
NETNS_PIDS+=($!)
for _ in $(seq 100); do [ -s "$NETNS_TMP/display" ] && break; sleep 0.1; done
[ -s "$NETNS_TMP/display" ] || netns_fail "Xvfb did not start: $(cat "$NETNS_TMP/xvfb.err")"
export DISPLAY=":$(head -n 1 "$NETNS_TMP/display")"

wine_prefix "$NETNS_ADMIN"
# Arguments are handed to the program in UTF-16 from the locale's encoding.
WINE_ENV+=(LANG=C.UTF-8)
wine_run() { ip netns exec "$NETNS_ADMIN" env "${WINE_ENV[@]}" DISPLAY="$DISPLAY" wine "$@"; }
# With no window manager on the display, Wine draws the windows' frames itself, as Windows does.
wine_run reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f >/dev/null 2>&1

texts() { wine_run "$WINDOW_TEXTS_EXE" "$@" 2>/dev/null | tr -d '\r'; }
# A path of this file system as the program names it: drive Z: is the root.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

wait_window() {
    local id
    for _ in $(seq 200); do
        id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1)
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.1
    done
    return 1
}

# await_texts WHAT EXPECTED ARGS...: `texts ARGS` prints EXPECTED within 20 s.
await_texts() {
    local what=$1 expected=$2 shown=
    shift 2
    for _ in $(seq 100); do
        shown=$(texts "$@")
        [ "$shown" = "$expected" ] && return 0
        sleep 0.2
    done
    expect_file <(printf '%s\n' "$shown") "$expected"$'\n' "$what"
}

key() { xdotool key --delay 80 "$@"; }

port67_bound() {
    [ -n "$(ip netns exec "$NETNS_ADMIN" ss -H -uan 'sport = :67')" ]
}

start_commission() {
    netns_start 180 "$NETNS_ADMIN" env "${WINE_ENV[@]}" DISPLAY="$DISPLAY" wine "$COMMISSION_EXE" "$@" \
        >"$NETNS_TMP/commission.out" 2>"$NETNS_TMP/commission.err"
    GUI_PID=$NETNS_PID
}

exit_from_menu() {
    key alt+f x
    local status=0
    netns_wait "$GUI_PID" 20 || status=$?
    expect_eq "$status" 0 "exit status after File > Exit ($1)"
}

# --help and a usage fault need no window: the help on standard output, without the Linux
# build's group; the fault on standard error, with status 2.
help=$(wine_run "$COMMISSION_EXE" --help 2>/dev/null | tr -d '\r')
grep -q '^Usage: wrenset-commission \[--units FILE\] \[--interface IFACE\]' <<<"$help" ||
    check_failed "--help: no usage line: $help"
grep -q 'group wrenset' <<<"$help" && check_failed "--help speaks of the group wrenset, which Windows has not"
status=0
wine_run "$COMMISSION_EXE" --verify sometimes >/dev/null 2>"$NETNS_TMP/usage.err" || status=$?
expect_eq "$status" 2 "exit status of a usage fault"
grep -qxF "Try 'wrenset-commission --help'." <(tr -d '\r' <"$NETNS_TMP/usage.err") ||
    check_failed "a usage fault: no hint at --help: $(cat "$NETNS_TMP/usage.err")"

{
    echo "name,hw,ip,mask,gateway"
    for i in 0 1 2; do
        echo "${names[i]},${hws[i]},${ips[i]},$mask,$gateway"
    done
} >"$NETNS_TMP/units.csv"
units=$(windows_path "$NETNS_TMP/units.csv")

# With no units file, it says so; File > Open Units opens the system's dialog, where the file's
# path is typed. A row each, the settings as the file has them; nothing served yet.
start_commission
wait_window "^$TITLE\$" >/dev/null || netns_fail "no main window titled $TITLE: $(cat "$NETNS_TMP/commission.err")"
await_texts "the status bar with no units" "No units: open a units file or add a unit" status "$TITLE"
key alt+f o
wait_window '^Open$' >/dev/null || netns_fail "File > Open Units opened no file dialog"
xdotool type --delay 20 -- "$units"
key Return
expected_rows=
for i in 0 1 2; do
    expected_rows+="1|${names[i]}|${hws[i]^^}|${ips[i]}|$mask|$gateway|||"$'\n'
done
await_texts "the Units list" "${expected_rows%$'\n'}" lists "$TITLE"
await_texts "the status bar" "3 units from $units; not serving" status "$TITLE"
port67_bound && check_failed "UDP port 67 is held before serving started"
if [ -n "${WRENSET_SCREENSHOT_DIR:-}" ]; then
    read -r x y w h < <(texts rect "$TITLE")
    import -window root -crop "${w}x$h+$x+$y" +repage "$WRENSET_SCREENSHOT_DIR/commission-window-windows.png"
fi

# Unit > Add: the dialog suggests the next free address, with the list's mask and gateway. It and
# Serve > Settings close on Escape.
key alt+u a
wait_window '^Unit$' >/dev/null || check_failed "Unit > Add opened no dialog"
await_texts "the fields of Unit > Add" $'\n\n192.0.2.44\n'"$mask"$'\n'"$gateway" fields Unit
key Escape
for _ in $(seq 50); do xdotool search --onlyvisible --name '^Unit$' >/dev/null 2>&1 || break; sleep 0.1; done
key alt+s s
wait_window '^Serve$' >/dev/null || check_failed "Serve > Settings opened no dialog"
key Escape
for _ in $(seq 50); do xdotool search --onlyvisible --name '^Serve$' >/dev/null 2>&1 || break; sleep 0.1; done
exit_from_menu "three units"

# A faulty file and --serve: its faults by line, and nothing served.
printf 'hw,ip,mask,gateway\n02:00:00:00:00:51,192.0.2.300,24,%s\n02:00:00:00:00:52,192.0.2.52,24,%s\n02:00:00:00:00:52,192.0.2.53,24,%s\n' \
    "$gateway" "$gateway" "$gateway" >"$NETNS_TMP/faulty-ü.csv"
# Its name is not ASCII: the command line and the file's name arrive as typed.
faulty=$(windows_path "$NETNS_TMP/faulty-ü.csv")
start_commission --units "$faulty" --serve
wait_window '^wrenset-commission$' >/dev/null || netns_fail "the faulty file showed no message box: $(cat "$NETNS_TMP/commission.err")"
box=$(texts dialogs)
for fault in ":2: address '192.0.2.300'" ":4: hardware address 02:00:00:00:00:52 is on line 3 too"; do
    grep -qF "$fault" <<<"$box" || check_failed "the message box does not show '$fault': $box"
    grep -qF "$faulty$fault" "$NETNS_TMP/commission.err" ||
        check_failed "standard error does not show '$faulty$fault': $(cat "$NETNS_TMP/commission.err")"
done
grep -q "^Serving" "$NETNS_TMP/commission.err" && check_failed "a faulty file was served"
port67_bound && check_failed "UDP port 67 is held after a faulty file"
key Return
for _ in $(seq 50); do texts dialogs | grep -q . || break; sleep 0.2; done
texts dialogs | grep -q . && check_failed "Enter did not close the message box"
await_texts "the Units list after a faulty file" "" lists "$TITLE"
exit_from_menu "faulty file"
finish
