#!/usr/bin/env bash
# Tessaro Studio in a real X window on a virtual display, driven with
# xdotool: a scan given on the command line opens; Ctrl+S proposes
# Tessaro_<name> beside it and Return takes the proposal; the file written
# is tessaro-cli's for the same settings (the defaults: the measured
# descreen); Ctrl+Q then ends the program with exit status 0.
#
# Usage: real_window_test.sh path/to/tessaro-studio path/to/tessaro-cli path/to/tessaro-sample
set -euo pipefail
source "$(dirname "$(realpath "$0")")/../support/find-window.sh"
source "$(dirname "$(realpath "$0")")/../support/virtual-display.sh"

studio=$(realpath "$1")
cli=$(realpath "$2")
sample=$(realpath "$3")

command -v xdotool > /dev/null || { echo "missing xdotool (tools/install-deps.sh installs it)"; exit 1; }

export QT_QPA_PLATFORM=xcb
work=$(mktemp -d)
pid=
trap 'if [[ -n $pid ]]; then kill "$pid" 2> /dev/null; fi; rm -rf "$work"; stop_virtual_display' EXIT
start_virtual_display 1280x1024x24
# Settings of the run's own: the program starts from its defaults.
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data

# A small printed-and-scanned page: a screen of 150 lpi at 300 dpi.
mkdir -p "$work/scans" "$work/start"
"$sample" --quiet --width-mm 60 --height-mm 45 --dpi 300 --lpi 150 --seed 3 --original "$work/original.bmp" \
    --scan "$work/scans/page.bmp"

# Started in another folder than the scan's.
cd "$work/start"
"$studio" "$work/scans/page.bmp" &
pid=$!

window=$(find_window 'page\.bmp.*Tessaro Studio') ||
    fail 'no window "page.bmp – Tessaro Studio"'

# Ctrl+S once the picture is open (until then there is nothing to save).
dialog=
for _ in $(seq 100); do
    focus_window "$window"
    xdotool key --clearmodifiers ctrl+s
    if dialog=$(find_window '^Save As$' 1); then
        break
    fi
    dialog=
done
[[ -n $dialog ]] || fail 'Ctrl+S brought no "Save As" dialog'
sleep 1
focus_window "$dialog"
xdotool key Return

saved=$work/scans/Tessaro_page.bmp
for _ in $(seq 600); do
    [[ -e $saved ]] && break
    sleep 0.1
done
[[ -e $saved ]] || fail "no Tessaro_page.bmp beside the scan: $(ls "$work/scans" "$work/start")"
[[ -z $(ls "$work/start") ]] || fail "files left in the folder it started in: $(ls "$work/start")"

"$cli" --quiet --auto -o "$work/cli.bmp" "$work/scans/page.bmp"
cmp "$saved" "$work/cli.bmp" || fail "the saved file is not tessaro-cli's"

focus_window "$window"
xdotool key --clearmodifiers ctrl+q
for _ in $(seq 100); do
    kill -0 "$pid" 2> /dev/null || break
    sleep 0.1
done
kill -0 "$pid" 2> /dev/null && fail 'Tessaro Studio still runs after Ctrl+Q'
status=0
wait "$pid" || status=$?
pid=
[[ $status -eq 0 ]] || fail "Tessaro Studio ended with status $status"
echo "PASS: the scan opened from the command line, Ctrl+S and Return saved Tessaro_page.bmp beside it, equal to tessaro-cli's output; Ctrl+Q ended Tessaro Studio"
