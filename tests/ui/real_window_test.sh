#!/usr/bin/env bash
# Tessaro in a real X window on a virtual display, driven with xdotool:
# "300 dpi" changes on screen when clicked; a long job ("Load Image" on a
# black picture of 300 MB, through the plain filter) proposes its output beside its
# input, keeps the window drawn where the file dialogs covered it, and drops
# the clicks on "300 dpi" and "Quit" given while it runs; Escape then ends
# Tessaro with exit status 0.
#
# Usage: real_window_test.sh path/to/Tessaro
set -euo pipefail
source "$(dirname "$(realpath "$0")")/../support/find-window.sh"
source "$(dirname "$(realpath "$0")")/../support/virtual-display.sh"

tessaro=$(realpath "$1")

for tool in xdotool import; do
    command -v "$tool" > /dev/null || { echo "missing $tool (tools/install-deps.sh installs it)"; exit 1; }
done

export QT_QPA_PLATFORM=xcb
work=$(mktemp -d)
pid=
trap 'if [[ -n $pid ]]; then kill -CONT "$pid" 2> /dev/null; kill "$pid" 2> /dev/null; fi; rm -rf "$work"; stop_virtual_display' EXIT
start_virtual_display 1024x768x24

# A black picture 4000 x 25000 pixels (a sparse file: no disk is used for
# it), filtered by the plain arithmetic: a job of seconds, long enough to act
# on while it runs.
le32() {
    for shift in 0 8 16 24; do
        printf "\\x$(printf %02x $((($1 >> shift) & 255)))"
    done
}
mkdir -p "$work/scans" "$work/start"
{
    printf 'BM'; le32 54; le32 0; le32 54
    le32 40; le32 4000; le32 25000; printf '\x01\x00\x18\x00'; le32 0; le32 0; le32 0; le32 0; le32 0; le32 0
} > "$work/scans/page.bmp"
truncate -s $((54 + 4000 * 3 * 25000)) "$work/scans/page.bmp"

# Started in another folder than the input's.
cd "$work/start"
TESSARO_SCALAR=1 "$tessaro" &
pid=$!

window=$(find_window '^Tessaro V1\.2$') ||
    fail 'no window "Tessaro V1.2"'
eval "$(xdotool getwindowgeometry --shell "$window")"  # X, Y, WIDTH, HEIGHT

# Where the controls lie, as fractions of the window: "300 dpi" (its box at
# the left end), "Load Image", "Quit", the three buttons together, the bar.
at() { echo $((X + WIDTH * $1 / 204)) $((Y + HEIGHT * $2 / 63)); }
crop() { echo "$((WIDTH * ($3 - $1) / 204))x$((HEIGHT * ($4 - $2) / 63))+$((WIDTH * $1 / 204))+$((HEIGHT * $2 / 63))"; }
pixels() { import -window "$window" -crop "$(crop "$@")" rgb:- | md5sum; }
box() { pixels 12 13 19 19; }
buttons() { pixels 62 12 198 33; }
bar() { pixels 10 42 194 52; }
away() { xdotool mousemove --sync 1 1; }
settled() {  # waits until what $1 shows stops changing, and prints it
    local before now
    before=$($1)
    for _ in $(seq 50); do
        sleep 0.1
        now=$($1)
        [[ $now == "$before" ]] && break
        before=$now
    done
    echo "$before"
}

away
box_before=$(settled box)

xdotool mousemove --sync $(at 15 16) click 1
changed=
for _ in $(seq 50); do
    if [[ $(box) != "$box_before" ]]; then
        changed=1
        break
    fi
    sleep 0.1
done
[[ -n $changed ]] || fail '"300 dpi" did not change when clicked'
xdotool click 1
away
[[ $(settled box) == "$box_before" ]] || fail '"300 dpi" did not change back when clicked again'
buttons_before=$(buttons)
bar_before=$(bar)

# The job, started with Enter (the pointer stays off the buttons): the input
# typed into the open dialog, the proposal taken as it is.
focus_window "$window"
xdotool key Return
# answer TITLE [TEXT]: types TEXT, if any, into the file dialog TITLE once it
# has the keyboard, and presses Enter.
answer() {
    local dialog
    dialog=$(find_window "^$1\$") || fail "no dialog \"$1\""
    sleep 1
    focus_window "$dialog"
    [[ -z ${2:-} ]] || xdotool type --delay 5 "$2"
    xdotool key Return
}
answer Open "$work/scans/page.bmp"
answer 'Save As'
# Off the buttons, without waiting for the move to be seen: a busy dialog
# may hold that up until its job ends.
xdotool mousemove 1 1

# While the bar moves, the buttons must show where the file dialogs were.
drawn=
for _ in $(seq 300); do
    [[ -e $work/scans/Tessaro_page.bmp ]] && break
    if [[ $(bar) != "$bar_before" && $(buttons) == "$buttons_before" ]]; then
        drawn=1
        break
    fi
    sleep 0.05
done
[[ -n $drawn ]] || fail 'the dialog was not drawn while the job ran'

# Clicks on "300 dpi" and "Quit" while the job runs; the process is held so
# that they surely come during the job.
kill -STOP "$pid"
[[ -e $work/scans/Tessaro_page.bmp ]] && fail 'the job ended before the clicks could be given'
xdotool mousemove --sync $(at 15 16) click 1
xdotool mousemove --sync $(at 127 22) click 1
away
kill -CONT "$pid"

for _ in $(seq 1200); do
    [[ -e $work/scans/Tessaro_page.bmp ]] && break
    sleep 0.1
done
[[ -e $work/scans/Tessaro_page.bmp ]] || fail "no Tessaro_page.bmp beside the input: $(ls "$work/start")"
sleep 1
kill -0 "$pid" 2> /dev/null || fail 'a click on Quit during the job ended Tessaro afterwards'
[[ $(settled box) == "$box_before" ]] || fail 'a click on "300 dpi" during the job ticked it afterwards'
[[ $(settled bar) == "$bar_before" ]] || fail 'the bar did not go back to empty'

focus_window "$window"
xdotool key Escape
for _ in $(seq 100); do
    kill -0 "$pid" 2> /dev/null || break
    sleep 0.1
done
kill -0 "$pid" 2> /dev/null && fail 'Tessaro still runs after Escape'
status=0
wait "$pid" || status=$?
pid=
[[ $status -eq 0 ]] || fail "Tessaro ended with status $status"
echo "PASS: window found, check box clicked, output proposed beside the input, window drawn and input dropped during the job, Escape ended Tessaro"
