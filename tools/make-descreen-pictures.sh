#!/usr/bin/env bash
# Makes the README's pictures of the measured descreen under docs/pictures:
# the same crops of the A6 sample (150 lpi) scanned at 300 and 600 dpi, as
# scanned, through the classic filter (default settings), through the
# measured descreen, and blurred (a Gaussian of the deviation that serves
# that scan's picture best), once in the landscape and once in the text.
# The PNGs carry no time stamps, so unchanged pictures stay unchanged.
#
# Needs ImageMagick's convert.   Usage: tools/make-descreen-pictures.sh   (BUILD_DIR, default build)
set -euo pipefail
cd "$(dirname "$0")/.."

command -v convert >/dev/null || { echo "make-descreen-pictures.sh needs ImageMagick: apt-get install imagemagick" >&2; exit 1; }
build=${BUILD_DIR:-build}
if [[ ! -f $build/CMakeCache.txt ]]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSARO_BUILD_GUI=OFF >/dev/null
fi
cmake --build "$build" --target tessaro-sample tessaro-cli tessaro-descreen-lab >/dev/null
sample=$build/tools/sample/tessaro-sample
cli=$build/cli/tessaro-cli
lab=$build/tools/descreen/tessaro-descreen-lab
# The measured descreen, as users run it.
measured() { "$cli" --quiet --force --no-sync --auto -o "$2" "$1"; }

out=docs/pictures
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

page=(--width-mm 105 --height-mm 148 --lpi 150 --seed 1)

# png BMP NAME CROP SCALE: a crop, enlarged by whole pixels so the dots stay
# crisp, without the metadata that would change on every run.
png() {
    convert "$1" -crop "$3" +repage -scale "$4" -strip -define png:exclude-chunk=date,time "$out/$2.png"
}

# dpi, blur deviation, scale, photo crop, text crop
for setting in "300 1.25 200% 200x140+280+540 240x110+50+1292" "600 3 100% 320x224+600+1120 480x220+100+2585"; do
    read -r dpi sigma scale photo text <<<"$setting"
    "$sample" --quiet "${page[@]}" --dpi "$dpi" --original "$work/original.bmp" --scan "$work/scan.bmp"
    "$cli" --quiet --force -o "$work/classic.bmp" "$work/scan.bmp"
    measured "$work/scan.bmp" "$work/measured.bmp"
    "$lab" --gaussian "$sigma" "$work/scan.bmp" "$work/blur.bmp"
    for kind in original scan classic measured blur; do
        png "$work/$kind.bmp" "descreen-$kind-${dpi}dpi" "$photo" "$scale"
        png "$work/$kind.bmp" "descreen-text-$kind-${dpi}dpi" "$text" "$scale"
    done
done
ls -l "$out"/descreen-*
