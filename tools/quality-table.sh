#!/usr/bin/env bash
# Measures how close tessaro-cli brings a printed-and-scanned sample to the
# continuous-tone page it was printed from, and prints the quality table in
# Markdown. With --readme it also puts the table into README.md, between the
# quality-table markers.
#
# The sample is an A6 page printed at 150 lpi and scanned at 300 and at
# 600 dpi; the original is made on the scan's own pixel grid, so the two
# compare pixel for pixel. PSNR and SSIM come from tools/measure, over the
# whole page and over its photo-like landscape.
#
# Usage: tools/quality-table.sh [--readme]   (BUILD_DIR, default build)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BUILD_DIR:-build}
if [[ ! -f $build/CMakeCache.txt ]]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" --target tessaro-sample tessaro-measure tessaro-cli tessaro-descreen-lab >/dev/null
sample=$build/tools/sample/tessaro-sample
measure=$build/tools/measure/tessaro-measure
cli=$build/cli/tessaro-cli
lab=$build/tools/descreen/tessaro-descreen-lab
# The measured descreen, as users run it.
measured() { "$cli" --quiet --force --no-sync --auto -o "$2" "$1"; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

page=(--width-mm 105 --height-mm 148 --lpi 150 --seed 1)

# One table row: label, then "PSNR | SSIM" over the page and the landscape.
row() {
    local label=$1 image=$2 page_metrics photo_metrics
    page_metrics=$("$measure" "$work/original.bmp" "$image")
    photo_metrics=$("$measure" --region "$landscape" "$work/original.bmp" "$image")
    read -r _ page_psnr _ page_ssim <<<"$page_metrics"
    read -r _ photo_psnr _ photo_ssim <<<"$photo_metrics"
    echo "| $label | $page_psnr | $page_ssim | $photo_psnr | $photo_ssim |"
}

# Descreens the scan with the given options and adds its row.
descreened_row() {
    local label=$1
    shift
    "$cli" --quiet --force "$@" -o "$work/descreened.bmp" "$work/scan.bmp"
    row "$label" "$work/descreened.bmp"
}

table() {
    echo "| scan of a 150 lpi print | whole page PSNR (dB) | SSIM | landscape PSNR (dB) | SSIM |"
    echo "|---|---:|---:|---:|---:|"
    for dpi in 300 600; do
        "$sample" --quiet "${page[@]}" --dpi "$dpi" --original "$work/original.bmp" --scan "$work/scan.bmp"
        landscape=$("$sample" --layout "${page[@]}" --dpi "$dpi" | awk '$1 == "landscape" {print $2 "," $3 "," $4 "," $5}')
        row "$dpi dpi, untouched" "$work/scan.bmp"
        descreened_row "$dpi dpi, standard"
        descreened_row "$dpi dpi, Turbo" --turbo
        descreened_row "$dpi dpi, standard, \"300 dpi\"" --dpi300
        descreened_row "$dpi dpi, Turbo, \"300 dpi\"" --turbo --dpi300
        if [[ $dpi == 600 ]]; then
            for threshold in 10 20 40; do
                descreened_row "$dpi dpi, standard, \"300 dpi\", variance threshold $threshold" \
                    --dpi300 --variance-threshold "$threshold"
            done
        fi
        measured "$work/scan.bmp" "$work/measured.bmp"
        row "$dpi dpi, measured descreen (\`--auto\`)" "$work/measured.bmp"
    done
}

table | tee "$work/table.md"

if [[ ${1:-} == --readme ]]; then
    awk -v table="$work/table.md" '
        /<!-- quality-table:end -->/ { while ((getline line < table) > 0) print line; skipping = 0 }
        !skipping { print }
        /<!-- quality-table:begin -->/ { skipping = 1 }
    ' README.md >"$work/README.md"
    grep -q '<!-- quality-table:begin -->' README.md || { echo "README.md has no quality-table markers" >&2; exit 1; }
    cp "$work/README.md" README.md
    echo "README.md updated." >&2
fi
