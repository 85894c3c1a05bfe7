#!/usr/bin/env bash
# Takes the README's screenshots of Tessaro Studio on a virtual X display:
# a printed-and-scanned page before and after, split at 400 %
# (docs/studio-split-400.png, and at 200 % scale docs/studio-split-400-200.png),
# and a folder run under way (docs/studio-folder-run.png). Needs a built
# tessaro-studio and tessaro-sample (default: in build/) and xvfb-run,
# xdotool and ImageMagick's import.
#
# Usage: tools/studio-screenshots.sh [path/to/build]
set -euo pipefail
cd "$(dirname "$0")/.."

build=$(realpath "${1:-build}")
if [[ -z ${TESSARO_ON_XVFB:-} ]]; then
    TESSARO_ON_XVFB=1 exec xvfb-run -a -s "-screen 0 2600x1700x24" "$0" "$build"
fi
studio=$build/studio/tessaro-studio
sample=$build/tools/sample/tessaro-sample
export QT_QPA_PLATFORM=xcb
# Settings that go with the run, not the desktop's: the program starts from
# its defaults (the measured descreen, the split view).
scratch=$(mktemp -d)
export XDG_CONFIG_HOME=$scratch/config XDG_DATA_HOME=$scratch/data DBUS_SESSION_BUS_ADDRESS=unix:path=$scratch/no-bus
pid=
trap 'if [[ -n $pid ]]; then kill "$pid" 2> /dev/null || true; fi; rm -rf "$scratch"' EXIT
mkdir -p docs "$scratch/scans"

# The A6 page of run.sh: 150 lpi, scanned at 600 dpi.
"$sample" --quiet --width-mm 105 --height-mm 148 --lpi 150 --dpi 600 --seed 1 \
    --original "$scratch/original.bmp" --scan "$scratch/scans/page.bmp"

# start SCALE: Tessaro Studio at that scale factor with the page; sets window.
start() {
    rm -rf "$XDG_CONFIG_HOME"
    QT_SCALE_FACTOR=$1 "$studio" "$scratch/scans/page.bmp" &
    pid=$!
    window=$(timeout 30 xdotool search --sync --onlyvisible --name 'page\.bmp.*Tessaro Studio' | head -n 1)
    xdotool windowsize --sync "$window" $((1100 * $1)) $((700 * $1)) || true
    xdotool windowmove --sync "$window" 0 0 || true
    xdotool windowfocus --sync "$window" || true
    sleep 4  # read and measured
}

stop() {
    xdotool windowfocus --sync "$window" || true
    xdotool key --clearmodifiers ctrl+q
    wait "$pid"
    pid=
}

# split SCALE SUFFIX: the split view at 400 %, on the face and the edge
# of the README's crop: at 100 %, from the middle up and left by about
# 500 pixels (Shift and an arrow move half the view, an arrow an eighth),
# then four steps in.
split() {
    start "$1"
    xdotool key --clearmodifiers ctrl+1
    xdotool key shift+Left Left shift+Up Up Up
    for _ in 1 2 3 4; do
        xdotool key plus
    done
    sleep 3  # filtered
    import -window "$window" "docs/studio-split-400$2.png"
    stop
}

split 1 ""
split 2 -200

# The folder run: six pages and a file cut short, the run shot while under way.
for seed in 2 3 4 5 6 7; do
    "$sample" --quiet --width-mm 105 --height-mm 148 --lpi 133 --dpi 600 --seed "$seed" \
        --original "$scratch/original.bmp" --scan "$scratch/scans/page-$seed.bmp"
done
head -c 3000 "$scratch/scans/page.bmp" > "$scratch/scans/a-cut-short.bmp"
start 1
xdotool key --clearmodifiers ctrl+shift+f
dialog=$(timeout 30 xdotool search --sync --onlyvisible --name '^Process a folder' | head -n 1)
xdotool windowsize --sync "$dialog" 640 400 || true
xdotool windowfocus --sync "$dialog" || true
sleep 1
xdotool key Return
sleep 1.2
import -window "$dialog" docs/studio-folder-run.png
# Cancel, then close the dialog and the window.
xdotool key Escape
sleep 2
xdotool key Escape
stop
echo "wrote docs/studio-split-400.png, docs/studio-split-400-200.png and docs/studio-folder-run.png"
