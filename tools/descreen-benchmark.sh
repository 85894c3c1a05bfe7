#!/usr/bin/env bash
# Measures the measured descreen against the scan, the classic filter, a 3 x 3
# median and the best Gaussian blur (its deviation chosen per page with
# hindsight, 0.5 to 4 pixels, by the photo's PSNR) on sample pages of many
# rulings, resolutions, scanners and dot shapes, and prints a Markdown table:
# PSNR and SSIM against the continuous-tone original over the photo (the
# landscape less 1.5 mm along its frame, where any blur smears the white
# paper around it into the picture), and PSNR over the text and the line art. A page without a
# screen is measured against its own scan instead: how little the filter
# changed it.
#
# Usage: tools/descreen-benchmark.sh [--quick] [--jobs N] [--keep DIR]
#   (BUILD_DIR, default build)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BUILD_DIR:-build}
quick=0 jobs=2 keep=""
while (($#)); do
    case $1 in
    --quick) quick=1; shift ;;
    --jobs) jobs=$2; shift 2 ;;
    --keep) keep=$2; shift 2 ;;
    *) echo "descreen-benchmark.sh: unknown argument $1" >&2; exit 2 ;;
    esac
done
if [[ ! -f $build/CMakeCache.txt ]]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSARO_BUILD_GUI=OFF >/dev/null
fi
cmake --build "$build" --target tessaro-sample tessaro-measure tessaro-cli tessaro-descreen-lab >/dev/null
export sample=$build/tools/sample/tessaro-sample
export measure=$build/tools/measure/tessaro-measure
export cli=$build/cli/tessaro-cli
export lab=$build/tools/descreen/tessaro-descreen-lab
# The measured descreen, as users run it.
measured() { "$cli" --quiet --force --no-sync --auto -o "$2" "$1"; }
export -f measured

if [[ -n $keep ]]; then
    work=$keep
    mkdir -p "$work"
else
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
fi
export work

# name, then tessaro-sample options. A 50 x 60 mm page holds every part.
pages=(
    "300 dpi, 85 lpi|--dpi 300 --lpi 85 --seed 11"
    "300 dpi, 133 lpi|--dpi 300 --lpi 133 --seed 12"
    "300 dpi, 150 lpi|--dpi 300 --lpi 150 --seed 13"
    "300 dpi, 175 lpi|--dpi 300 --lpi 175 --seed 26"
    "300 dpi, 175 lpi, soft scan|--dpi 300 --lpi 175 --seed 14 --blur 1 --noise 3"
    "400 dpi, 150 lpi, round dots|--dpi 400 --lpi 150 --seed 15 --dot round"
    "600 dpi, 65 lpi|--dpi 600 --lpi 65 --seed 16"
    "600 dpi, 120 lpi, square dots, 7° askew|--dpi 600 --lpi 120 --seed 17 --dot square --angle-offset 7"
    "600 dpi, 150 lpi|--dpi 600 --lpi 150 --seed 18"
    "600 dpi, 175 lpi, soft noisy scan|--dpi 600 --lpi 175 --seed 19 --blur 1.2 --noise 4"
    "600 dpi, 200 lpi|--dpi 600 --lpi 200 --seed 20"
    "1200 dpi, 100 lpi|--dpi 1200 --lpi 100 --seed 21"
    "1200 dpi, 175 lpi, soft scan|--dpi 1200 --lpi 175 --seed 22 --blur 1.5"
    "newspaper: black only, 85 lpi, 300 dpi|--dpi 300 --lpi 85 --seed 23 --inks black"
    "newspaper: black only, 85 lpi, 600 dpi|--dpi 600 --lpi 85 --seed 24 --inks black --noise 3"
    "no screen, 600 dpi|--dpi 600 --seed 25 --inks none"
    # Sharp scanners: the dots keep most of their contrast.
    "300 dpi, 133 lpi, sharp scan|--dpi 300 --lpi 133 --seed 72 --blur 0"
    "300 dpi, 150 lpi, sharp scan|--dpi 300 --lpi 150 --seed 73 --blur 0.3"
    "300 dpi, 175 lpi, sharp scan|--dpi 300 --lpi 175 --seed 74 --blur 0.3"
    "400 dpi, 133 lpi, sharp scan|--dpi 400 --lpi 133 --seed 75 --blur 0"
    "600 dpi, 150 lpi, sharp scan|--dpi 600 --lpi 150 --seed 77 --blur 0.3"
    "600 dpi, 175 lpi, sharp scan|--dpi 600 --lpi 175 --seed 78 --blur 0"
    "1200 dpi, 150 lpi, sharp scan|--dpi 1200 --lpi 150 --seed 80 --blur 0.3"
    # Elliptical dots, which join into chains along one axis.
    "300 dpi, 150 lpi, elliptical dots, sharp scan|--dpi 300 --lpi 150 --seed 81 --blur 0.3 --dot ellipse"
    "600 dpi, 133 lpi, elliptical dots, sharp scan|--dpi 600 --lpi 133 --seed 82 --blur 0.3 --dot ellipse"
    "600 dpi, 150 lpi, elliptical dots|--dpi 600 --lpi 150 --seed 83 --dot ellipse"
    "newspaper: black only, elliptical dots, 85 lpi, 600 dpi, sharp scan|--dpi 600 --lpi 85 --seed 84 --blur 0.3 --inks black --dot ellipse"
)
if ((quick)); then
    pages=("${pages[2]}" "${pages[8]}" "${pages[14]}" "${pages[15]}")
fi
sigmas=(0.5 0.75 1 1.25 1.5 2 2.5 3 3.5 4)
export sigmas_text="${sigmas[*]}"

# One page: makes it, runs every filter, prints one table row.
page_row() {
    local index=$1 name=${2%%|*} options=${2#*|}
    local dir=$work/page$index
    mkdir -p "$dir"
    # shellcheck disable=SC2086
    "$sample" --quiet --width-mm 50 --height-mm 60 $options --original "$dir/original.bmp" --scan "$dir/scan.bmp"
    # shellcheck disable=SC2086
    local layout photo text
    layout=$("$sample" --layout --width-mm 50 --height-mm 60 $options)
    local dpi inset
    dpi=$(sed -E 's/.*--dpi ([0-9.]+).*/\1/' <<<"$options")
    inset=$(awk -v dpi="$dpi" 'BEGIN { printf "%d", 1.5 / 25.4 * dpi + 0.5 }')
    photo=$(awk -v i="$inset" '$1 == "landscape" {print "--region " $2 + i "," $3 + i "," $4 - 2 * i "," $5 - 2 * i}' <<<"$layout")
    text=$(awk '$1 == "text" || $1 == "lines" {printf "--region %s,%s,%s,%s ", $2, $3, $4, $5}' <<<"$layout")
    metrics() { # image -> "photoPSNR photoSSIM textPSNR"
        local p t
        # shellcheck disable=SC2086
        p=$("$measure" $photo "$dir/original.bmp" "$1")
        # shellcheck disable=SC2086
        t=$("$measure" $text "$dir/original.bmp" "$1")
        echo "$(awk '{print $2, $4}' <<<"$p") $(awk '{print $2}' <<<"$t")"
    }
    cell() { awk '{printf "%.2f / %.3f | %.2f", $1, $2, $3}' <<<"$1"; }

    "$cli" --quiet --force -o "$dir/classic.bmp" "$dir/scan.bmp"
    "$lab" --median3 "$dir/scan.bmp" "$dir/median.bmp"
    measured "$dir/scan.bmp" "$dir/measured.bmp"
    local found
    found=$("$lab" "$dir/scan.bmp")
    if [[ $options == *"--inks none"* ]]; then
        local unchanged
        unchanged=$("$measure" "$dir/scan.bmp" "$dir/measured.bmp" | awk '{print $2}')
        echo "| $name | $found; output against input: $unchanged dB | | | | | |"
        return
    fi
    local best="" best_psnr=-1 best_sigma=""
    for sigma in $sigmas_text; do
        "$lab" --gaussian "$sigma" "$dir/scan.bmp" "$dir/blur.bmp"
        local m
        m=$(metrics "$dir/blur.bmp")
        if awk -v a="${m%% *}" -v b="$best_psnr" 'BEGIN { exit !(a > b) }'; then
            best=$m best_psnr=${m%% *} best_sigma=$sigma
        fi
    done
    echo "| $name | $(cell "$(metrics "$dir/scan.bmp")") | $(cell "$(metrics "$dir/classic.bmp")") |" \
        "$(cell "$(metrics "$dir/median.bmp")") | $(cell "$best") (σ $best_sigma) |" \
        "$(cell "$(metrics "$dir/measured.bmp")") | $found |"
}
export -f page_row

echo "| page | scan: photo PSNR / SSIM | text | classic | text | 3 × 3 median | text | best blur | text | measured | text | measurement |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|"
for i in "${!pages[@]}"; do printf '%s\0%s\0' "$i" "${pages[$i]}"; done |
    xargs -0 -n 2 -P "$jobs" bash -c 'page_row "$0" "$1" >"$work/row$0.md"'
for i in "${!pages[@]}"; do cat "$work/row$i.md"; done
