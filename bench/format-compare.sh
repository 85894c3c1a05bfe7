#!/usr/bin/env bash
# Times decoding and encoding an A4 page at 600 dpi in each file format, with
# the format's library alone (the least a converter must do: every row
# decoded and encoded again, same compression) against Tessaro's format layer
# (its reader and writer, 64 rows at a time, as the image job uses them), and
# measures the peak memory of each. Prints a Markdown table.
#
#   bench/format-compare.sh [--runs N] [--kinds "KIND..."] [--build DIR] [--work DIR]
#
# The page is the sample generator's A4 scan (4960 x 7016, --dpi 600),
# converted by tessaro-format-bench into each kind. The two commands take
# turns, run after run, so that a machine whose load drifts weighs on both
# alike; each run's time and peak memory come from GNU time.
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
runs=5
build="$here/build"
work=""
kinds=(tiff-none-8 tiff-lzw-8 tiff-deflate-16 tiff-tiled-lzw-8 png-8 png-16 jpeg)
while (($#)); do
    case "$1" in
    --runs) runs="$2"; shift 2 ;;
    --kinds) read -ra kinds <<<"$2"; shift 2 ;;
    --build) build="$2"; shift 2 ;;
    --work) work="$2"; shift 2 ;;
    -h | --help) sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "format-compare.sh: unknown argument $1" >&2; exit 2 ;;
    esac
done
[[ -x /usr/bin/time ]] || { echo "format-compare.sh: GNU time (/usr/bin/time) is needed" >&2; exit 1; }
bench="$build/bench/tessaro-format-bench"
sample="$build/tools/sample/tessaro-sample"
for exe in "$bench" "$sample"; do
    [[ -x "$exe" ]] || { echo "format-compare.sh: no $exe; build first" >&2; exit 1; }
done
if [[ -z "$work" ]]; then
    work="$(mktemp -d "${TMPDIR:-/tmp}/tessaro-format-compare.XXXXXX")"
    trap 'rm -rf "$work"' EXIT
fi
mkdir -p "$work"

echo "Making an A4 600 dpi scan with tessaro-sample ..." >&2
"$sample" --width-mm 210 --height-mm 297 --dpi 600 --scan "$work/a4.bmp" --original "$work/original.bmp" -q
rm -f "$work/original.bmp"

describe() {
    case "$1" in
    tiff-none-8) echo "TIFF, RGB 8-bit, uncompressed" ;;
    tiff-lzw-8) echo "TIFF, RGB 8-bit, LZW + predictor" ;;
    tiff-deflate-16) echo "TIFF, RGB 16-bit (48-bit), Deflate + predictor" ;;
    tiff-tiled-lzw-8) echo "TIFF, RGB 8-bit, LZW, 256 x 256 tiles" ;;
    png-8) echo "PNG, RGB 8-bit" ;;
    png-16) echo "PNG, RGB 16-bit" ;;
    jpeg) echo "JPEG, quality 95, 4:4:4" ;;
    esac
}

# One run: "seconds peak-KB".
run() {
    /usr/bin/time -f '%e %M' -o "$work/time" "$bench" "$1" "$2" "$3" >/dev/null
    cat "$work/time"
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo
echo "Measured $(date -u '+%Y-%m-%d %H:%M UTC') on $(lscpu | sed -n 's/^Model name: *//p' | head -1)," \
    "$(nproc) cores; A4 at 600 dpi (4960 x 7016); medians of $runs runs taken in turns, files in the page cache."
echo
echo "| file | size | library alone | Tessaro's layer | ratio | peak RSS, library | peak RSS, layer |"
echo "|---|---:|---:|---:|---:|---:|---:|"
for kind in "${kinds[@]}"; do
    ext=${kind%%-*}; [[ $ext == jpeg ]] && ext=jpg; [[ $ext == tiff ]] && ext=tif
    in="$work/$kind.$ext"
    "$bench" convert "$work/a4.bmp" "$in" "$kind"
    cat "$in" >/dev/null
    : >"$work/library" && : >"$work/layer"
    for ((i = 0; i < runs; ++i)); do
        echo "$kind: run $((i + 1)) of $runs" >&2
        run library "$in" "$work/out.$ext" >>"$work/library"
        run layer "$in" "$work/out.$ext" >>"$work/layer"
    done
    size_mb=$(awk -v s="$(stat -c %s "$in")" 'BEGIN { printf "%.1f MB", s / 1048576 }')
    awk -v name="$(describe "$kind")" -v size="$size_mb" \
        -v a="$(cut -d' ' -f1 "$work/library" | median)" -v b="$(cut -d' ' -f1 "$work/layer" | median)" \
        -v ra="$(cut -d' ' -f2 "$work/library" | sort -n | tail -1)" -v rb="$(cut -d' ' -f2 "$work/layer" | sort -n | tail -1)" \
        'BEGIN { printf "| %s | %s | %.2f s | %.2f s | %.2f | %.1f MB | %.1f MB |\n", name, size, a, b, b / a, ra / 1024, rb / 1024 }'
    rm -f "$in" "$work/out.$ext"
done
