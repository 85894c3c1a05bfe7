#!/usr/bin/env bash
# Makes the README's pictures under docs/pictures from the sample: the same
# crop of the original, of the scan, and of the scan descreened with each
# setting. Run it again after changing the filter or the sample generator;
# the PNGs carry no time stamps, so unchanged pictures stay unchanged.
#
# Needs ImageMagick's convert (Debian package imagemagick; installed when
# missing and run as root).   Usage: tools/make-pictures.sh   (BUILD_DIR, default build)
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v convert >/dev/null; then
    if ((EUID == 0)); then
        tools/install-deps.sh imagemagick
    else
        echo "make-pictures.sh needs ImageMagick: apt-get install imagemagick" >&2
        exit 1
    fi
fi

build=${BUILD_DIR:-build}
if [[ ! -f $build/CMakeCache.txt ]]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" --target tessaro-sample tessaro-cli >/dev/null
sample=$build/tools/sample/tessaro-sample
cli=$build/cli/tessaro-cli

out=docs/pictures
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The A6 page of run.sh, printed at 150 lpi, scanned at 300 and 600 dpi; the
# crop takes in light and dark skin tones, sky, grass and a hard edge.
page=(--width-mm 105 --height-mm 148 --lpi 150 --seed 1)
crop300=200x140+280+540
crop600=320x224+600+1120

# png BMP NAME CROP SCALE: a crop, enlarged by whole pixels so the dots stay
# crisp, without the metadata that would change on every run.
png() {
    convert "$1" -crop "$3" +repage -scale "$4" -strip -define png:exclude-chunk=date,time "$out/$2.png"
}

# descreened NAME OPTION...: the 300 dpi scan through tessaro-cli.
descreened() {
    local name=$1
    shift
    "$cli" --quiet --force "$@" -o "$work/$name.bmp" "$work/scan300.bmp"
    png "$work/$name.bmp" "$name" "$crop300" 200%
}

"$sample" --quiet "${page[@]}" --dpi 300 --original "$work/original300.bmp" --scan "$work/scan300.bmp"
png "$work/original300.bmp" original "$crop300" 200%
png "$work/scan300.bmp" scan "$crop300" 200%
descreened standard
descreened dpi300 --dpi300
descreened turbo --turbo
for value in 100 240; do descreened "luma-center-$value" --luma-center "$value"; done
for value in 30 200; do descreened "luma-extent-$value" --luma-extent "$value"; done
for value in 2 20; do descreened "variance-threshold-$value" --variance-threshold "$value"; done
for value in 2 30; do descreened "variance-extent-$value" --variance-extent "$value"; done

# The 600 dpi scan, where the dots are fully resolved, at its own scale.
"$sample" --quiet "${page[@]}" --dpi 600 --original "$work/original600.bmp" --scan "$work/scan600.bmp"
png "$work/scan600.bmp" scan-600dpi "$crop600" 100%
"$cli" --quiet --force -o "$work/standard600.bmp" "$work/scan600.bmp"
png "$work/standard600.bmp" standard-600dpi "$crop600" 100%
"$cli" --quiet --force --dpi300 --variance-threshold 20 -o "$work/strong600.bmp" "$work/scan600.bmp"
png "$work/strong600.bmp" strong-600dpi "$crop600" 100%

# Before and after, side by side: original, scan, descreened.
convert "$out/original.png" "$out/scan.png" "$out/standard.png" -bordercolor white -border 4 +append \
    -strip -define png:exclude-chunk=date,time "$out/before-after.png"

ls -l "$out"
