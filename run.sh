#!/usr/bin/env bash
# Installs what Tessaro needs, builds it, makes a sample scan and descreens it
# with tessaro-cli, then opens the desktop tool where there is a display.
# With arguments, they go to tessaro-cli instead of the sample run:
# ./run.sh --turbo scan.bmp
set -euo pipefail
cd "$(dirname "$0")"

tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
cmake --build build

if (($#)); then
    exec build/cli/tessaro-cli "$@"
fi

# An A6 page printed with a 150 lpi screen and scanned at 300 dpi: the screen
# shows as fine dots and moire, which the filter's default settings are made for.
sample=build/sample
mkdir -p "$sample"
build/tools/sample/tessaro-sample --width-mm 105 --height-mm 148 --lpi 150 --dpi 300 --seed 1 \
    --original "$sample/original.bmp" --scan "$sample/scan.bmp"
build/cli/tessaro-cli --force "$sample/scan.bmp"

cat <<EOT

The sample and its descreened version:
  continuous-tone original:  $sample/original.bmp
  printed and scanned:       $sample/scan.bmp
  descreened by tessaro-cli: $sample/Tessaro_scan.bmp
EOT

# The desktop tool, when it is built and there is a screen to show it on.
if [[ -x build/app/Tessaro && -n ${DISPLAY:-}${WAYLAND_DISPLAY:-} ]]; then
    echo "Opening the desktop tool: \"Load Image\" and choose $sample/scan.bmp."
    exec build/app/Tessaro
fi
