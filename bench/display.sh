# display.sh: a virtual display for the window benchmarks. Source it from bash after netns.sh.

# display_start SECONDS FOLDER: Xvfb in the admin namespace for at most SECONDS (so that the
# namespaces' clean-up ends it), its log in FOLDER; exports DISPLAY. The window reaches it through
# its socket in the file system.
display_start() {
    local seconds=$1 folder=$2
    netns_start "$seconds" "$NETNS_ADMIN" Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 \
        3>"$folder/display" >"$folder/xvfb.log" 2>&1
    for ((wait = 0; wait < 200; wait++)); do
        [ -s "$folder/display" ] && break
        sleep 0.05
    done
    [ -s "$folder/display" ] || netns_fail "Xvfb named no display: $(cat "$folder/xvfb.log")"
    DISPLAY=":$(head -n 1 "$folder/display")"
    export DISPLAY
}
