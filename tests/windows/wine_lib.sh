# wine_lib.sh: running the Windows programs under Wine inside the namespaces that netns.sh makes.
# Source it after netns.sh and checks.sh, and after netns_setup.
#
# Wine's sockets are made by the wineserver, so the namespace a socket lives in is the
# wineserver's. Each namespace therefore gets a Wine prefix of its own, whose wineserver is
# started inside that namespace before any program runs, and no prefix is ever shared between
# namespaces. A 32-bit program under a Wine without its 32-bit part prints nothing and exits 0:
# the tests always check what a program printed or sent, never only its exit status.
#
#   wine_require
#       Skips (or under CI fails) unless wine and wineserver are on the PATH and a 32-bit
#       program runs.
#
#   wine_prefix NAMESPACE
#       Makes a prefix for NAMESPACE in $NETNS_TMP, starts its wineserver inside NAMESPACE and
#       initialises the prefix there. Sets WINE_ENV (the environment for `env`) for that prefix.
#       The wineserver is ended at exit.
#
#   wine_start SECONDS NAMESPACE NAME EXE [ARG...]
#       netns_start for a Windows program under the prefix of NAMESPACE; output goes to
#       $NETNS_TMP/NAME.out and NAME.err. Sets WINE_PID.
#
#   wine_await_socket NAMESPACE PORT SECONDS
#       Waits until a UDP socket on PORT exists inside NAMESPACE; 1 if none appears. Called
#       before anything is sent to a program.
#
#   wine_crlf FILE...
#       The Windows build ends each line it writes to a file or pipe with CR LF: fails the check
#       for a FILE with a line that does not end so, then leaves every FILE with LF ends, as the
#       Linux build writes them, for the comparisons that follow.
#
# For the windowed programs, with the prefix of the admin namespace:
#
#   wine_display SCREEN
#       A display of the test's own (Xvfb with SCREEN, such as 1024x768x24, listening on its
#       path socket only), exported as DISPLAY; it ends with the test.
#
#   wine_run EXE [ARG...]
#       Runs a program of the admin namespace's prefix on that display and waits for it.
#
#   wine_window_texts ARG...
#       What the test's Win32 helper ($WINDOW_TEXTS_EXE) reads of the windows (dialogs, lists,
#       rect TITLE), without carriage returns, since xdotool sees only window titles.
#
#   wine_wait_window REGEX
#       The id of a visible window whose title matches, within 20 s; 1 if none appears.

WINE_PREFIXES=()
export WINEDEBUG=-all
# Nothing is to offer installing .NET or a browser engine in a test's prefix.
export WINEDLLOVERRIDES="mscoree=;mshtml="

wine_require() {
    command -v wine >/dev/null 2>&1 || netns_skip "needs wine"
    command -v wineserver >/dev/null 2>&1 || netns_skip "needs wineserver"
}

wine_stop_servers() {
    local prefix
    for prefix in "${WINE_PREFIXES[@]}"; do
        WINEPREFIX=$prefix timeout 10 wineserver -k 2>/dev/null
    done
    WINE_PREFIXES=()
}

# netns.sh's trap deletes the namespaces; the wineservers go first.
wine_cleanup() {
    local status=$?
    wine_stop_servers
    (exit "$status")
    netns_cleanup
}

wine_prefix() {
    local namespace=$1
    local prefix="$NETNS_TMP/wine-$namespace"
    mkdir -p "$prefix"
    WINE_PREFIXES+=("$prefix")
    trap wine_cleanup EXIT
    WINE_ENV=(WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="$WINEDLLOVERRIDES")
    # -p: the server stays up between programs, so that every one of them uses this one.
    ip netns exec "$namespace" env "${WINE_ENV[@]}" wineserver -p ||
        netns_fail "cannot start a wineserver in $namespace"
    local p found=
    for p in $(ip netns pids "$namespace"); do
        [[ "$(cat "/proc/$p/comm" 2>/dev/null)" == wineserver* ]] && found=$p
    done
    [ -n "$found" ] || netns_fail "the wineserver of $prefix is not inside $namespace"
    timeout 120 ip netns exec "$namespace" env "${WINE_ENV[@]}" wineboot --init >/dev/null 2>&1 ||
        netns_fail "cannot initialise the Wine prefix $prefix"
}

wine_start() {
    local seconds=$1 namespace=$2 name=$3
    shift 3
    local prefix="$NETNS_TMP/wine-$namespace"
    netns_start "$seconds" "$namespace" env WINEPREFIX="$prefix" wine "$@" \
        >"$NETNS_TMP/$name.out" 2>"$NETNS_TMP/$name.err"
    WINE_PID=$NETNS_PID
}

wine_await_socket() {
    local namespace=$1 port=$2 left=$(($3 * 20))
    until ip netns exec "$namespace" ss -H -uan "sport = :$port" 2>/dev/null | grep -q .; do
        [ "$left" -gt 0 ] || return 1
        sleep 0.05
        left=$((left - 1))
    done
}

wine_crlf() {
    local file
    for file in "$@"; do
        [ -s "$file" ] || continue
        if grep -qv $'\r$' "$file"; then
            check_failed "a line of $file does not end with CR LF: $(grep -v $'\r$' "$file" | head -n 1)"
        fi
        sed -i 's/\r$//' "$file"
    done
}

wine_display() {
    Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp 3>"$NETNS_TMP/display" 2>"$NETNS_TMP/xvfb.err" &
    NETNS_PIDS+=($!)
    for _ in $(seq 100); do [ -s "$NETNS_TMP/display" ] && break; sleep 0.1; done
    [ -s "$NETNS_TMP/display" ] || netns_fail "Xvfb did not start: $(cat "$NETNS_TMP/xvfb.err")"
    export DISPLAY=":$(head -n 1 "$NETNS_TMP/display")"
}

wine_run() { ip netns exec "$NETNS_ADMIN" env "${WINE_ENV[@]}" DISPLAY="$DISPLAY" wine "$@"; }

wine_window_texts() { wine_run "$WINDOW_TEXTS_EXE" "$@" 2>/dev/null | tr -d '\r'; }

wine_wait_window() {
    local id
    for _ in $(seq 200); do
        id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1)
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.1
    done
    return 1
}
