# find_window PATTERN [SECONDS]: prints the first visible window whose name
# matches PATTERN, waiting for it up to SECONDS (30); fails when none came.
# xdotool's own --sync wait ends the search with an X error (BadWindow)
# when another window vanishes while it looks, as a dialog or a tooltip
# closing: each look here is a search of its own, and a failed one is
# tried again.
find_window() {
    local pattern=$1 seconds=${2:-30} found
    local deadline=$((SECONDS + seconds))
    while ((SECONDS < deadline)); do
        found=$(xdotool search --onlyvisible --name "$pattern" 2> /dev/null | head -n 1) || found=
        if [[ -n $found ]]; then
            echo "$found"
            return 0
        fi
        sleep 0.1
    done
    return 1
}

# focus_window WINDOW: gives WINDOW the keyboard, waiting for it at most 5
# seconds (xdotool's own wait can outlast a window that closes meanwhile).
focus_window() {
    timeout 5 xdotool windowfocus --sync "$1" 2> /dev/null || true
}

# visible_windows: the names of the visible windows, for a failure's report.
visible_windows() {
    xdotool search --onlyvisible --name . getwindowname %@ 2> /dev/null | paste -sd ';' || true
}

# fail MESSAGE: ends a window test, naming what was on screen.
fail() {
    echo "FAIL: $*" >&2
    echo "visible windows: $(visible_windows)" >&2
    exit 1
}
