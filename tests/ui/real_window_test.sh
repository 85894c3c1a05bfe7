#!/usr/bin/env bash
# Tessaro in a real X window: started on a virtual display, its dialog
# "Tessaro V1.2" is found, "300 dpi" is clicked with the X test extension and
# must change on screen, Escape is pressed, and the process must end with
# the dialog, exit status 0.
#
# Usage: real_window_test.sh path/to/Tessaro
set -euo pipefail

tessaro=$1

if [[ -z ${TESSARO_ON_XVFB:-} ]]; then
    for tool in xvfb-run xdotool import; do
        command -v "$tool" > /dev/null || { echo "missing $tool (tools/install-deps.sh installs it)"; exit 1; }
    done
    TESSARO_ON_XVFB=1 exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi

export QT_QPA_PLATFORM=xcb
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

"$tessaro" &
pid=$!
trap 'kill "$pid" 2> /dev/null || true' EXIT

window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Tessaro V1\.2$' | head -n 1) ||
    fail 'no window "Tessaro V1.2"'
eval "$(xdotool getwindowgeometry --shell "$window")"  # X, Y, WIDTH, HEIGHT

# The client is 204 x 63 dialog units; "300 dpi" lies at 11..54 across and
# 10..22 down, its box at the left end.
box_x=$((WIDTH * 15 / 204))
box_y=$((HEIGHT * 16 / 63))
box_w=$((WIDTH * 10 / 204))
box_h=$((HEIGHT * 8 / 63))
box_pixels() {
    import -window "$window" -crop "${box_w}x${box_h}+$((box_x - box_w / 2))+$((box_y - box_h / 2))" rgb:- | md5sum
}

# Wait for the first painting to settle, so only the click can change the box.
before=$(box_pixels)
for _ in $(seq 50); do
    sleep 0.1
    now=$(box_pixels)
    [[ $now == "$before" ]] && break
    before=$now
done
xdotool mousemove --sync $((X + box_x)) $((Y + box_y)) click 1
changed=
for _ in $(seq 50); do
    if [[ $(box_pixels) != "$before" ]]; then
        changed=1
        break
    fi
    sleep 0.1
done
[[ -n $changed ]] || fail '"300 dpi" did not change when clicked'

xdotool windowfocus --sync "$window" || true
xdotool key Escape
for _ in $(seq 100); do
    kill -0 "$pid" 2> /dev/null || break
    sleep 0.1
done
kill -0 "$pid" 2> /dev/null && fail 'Tessaro still runs after Escape'
trap - EXIT
status=0
wait "$pid" || status=$?
[[ $status -eq 0 ]] || fail "Tessaro ended with status $status"
echo "PASS: window found, check box clicked, Escape ended Tessaro"
