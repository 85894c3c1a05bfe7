#!/usr/bin/env bash
# Takes the README's screenshots of the desktop tool on a virtual X display,
# at 100 % and at 200 % scale: docs/main-dialog.png, docs/parameters-dialog.png
# and the same with -200 before .png. Needs a built Tessaro (default
# build/app/Tessaro) and xvfb-run, xdotool and ImageMagick's import.
#
# Usage: tools/screenshots.sh [path/to/Tessaro]
set -euo pipefail
cd "$(dirname "$0")/.."

tessaro=$(realpath "${1:-build/app/Tessaro}")
if [[ -z ${TESSARO_ON_XVFB:-} ]]; then
    TESSARO_ON_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$tessaro"
fi
export QT_QPA_PLATFORM=xcb
# A user start registers Tessaro as the automation server: here in folders
# that go with the run, not the desktop's.
scratch=$(mktemp -d)
export XDG_CONFIG_HOME=$scratch/config XDG_DATA_HOME=$scratch/data DBUS_SESSION_BUS_ADDRESS=unix:path=$scratch/no-bus
pid=
trap 'if [[ -n $pid ]]; then kill "$pid" 2> /dev/null || true; fi; rm -rf "$scratch"' EXIT
mkdir -p docs

# shoot SCALE SUFFIX: both dialogs at that scale factor.
shoot() {
    QT_SCALE_FACTOR=$1 "$tessaro" &
    pid=$!
    local main parameters
    main=$(timeout 30 xdotool search --sync --onlyvisible --name '^Tessaro V1\.2$' | head -n 1)
    eval "$(xdotool getwindowgeometry --shell "$main")"
    sleep 0.5
    import -window "$main" "docs/main-dialog$2.png"

    # "Advanced" lies at the right end of the row of buttons.
    xdotool mousemove --sync $((X + WIDTH * 177 / 204)) $((Y + HEIGHT * 22 / 63)) click 1
    parameters=$(timeout 30 xdotool search --sync --onlyvisible --name '^Filtering parameters$' | head -n 1)
    sleep 0.5
    import -window "$parameters" "docs/parameters-dialog$2.png"

    xdotool key Escape
    sleep 0.5
    xdotool key Escape
    wait "$pid"
    pid=
}

shoot 1 ""
shoot 2 -200
echo "wrote docs/main-dialog.png, docs/parameters-dialog.png and their -200 versions"
