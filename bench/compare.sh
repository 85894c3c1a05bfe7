#!/usr/bin/env bash
# Times tessaro-cli on one image against copying the file (cat) and against
# other tools that blur the same file into a BMP, all in one run, and prints
# a Markdown table of medians, ratios and peak memory.
#
#   bench/compare.sh [--image FILE] [--runs N] [--peer-runs N] [--no-imagemagick]
#                    [--build DIR] [--work DIR] [--baseline CLI] [--batch PAGES]
#
# Without --image it makes an A4 page at 600 dpi (4960 x 7016): the sample
# generator's printed-and-scanned page when tools/sample is built, otherwise
# random pixels. The image is read once first so that every command finds it
# in the page cache; each command's output is removed before each run.
# cat and tessaro-cli run N times each (10), the slower peers fewer (3).
# The measured descreen (--auto) is timed beside vips gaussblur with the
# deviation --auto chose for the image; vips reads BMP through a slow
# loader, so both also run on the same page as an uncompressed TIFF.
# --baseline times another tessaro-cli's --auto too (an older build, say).
# --batch PAGES then runs bench/batch-throughput.sh: that many pages with
# -j 1 and -j 2, and the pages per hour they make.
# Needs hyperfine and jq; vips and ImageMagick are timed when installed
# (ImageMagick's default Debian policy keeps at most 256 MiB of pixels in
# memory, so on this image it works from disk and takes minutes: leave it out
# with --no-imagemagick).
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
image=""
runs=10
peer_runs=3
imagemagick=1
batch_pages=0
build="$here/build"
work=""
baseline=""
while (($#)); do
    case "$1" in
    --image) image="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    --peer-runs) peer_runs="$2"; shift 2 ;;
    --no-imagemagick) imagemagick=0; shift ;;
    --build) build="$2"; shift 2 ;;
    --batch) batch_pages="$2"; shift 2 ;;
    --work) work="$2"; shift 2 ;;
    --baseline) baseline="$2"; shift 2 ;;
    -h | --help) sed -n '2,23p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "compare.sh: unknown argument $1" >&2; exit 2 ;;
    esac
done

for tool in hyperfine jq; do
    command -v "$tool" >/dev/null || { echo "compare.sh: $tool is needed" >&2; exit 1; }
done
cli="$build/cli/tessaro-cli"
[[ -x "$cli" ]] || { echo "compare.sh: no $cli; build first (cmake --build $build)" >&2; exit 1; }

if [[ -z "$work" ]]; then
    work="$(mktemp -d "${TMPDIR:-/tmp}/tessaro-compare.XXXXXX")"
    trap 'rm -rf "$work"' EXIT
fi
mkdir -p "$work"

source "$here/bench/random-bmp.sh"

if [[ -z "$image" ]]; then
    image="$work/a4-600dpi.bmp"
    sample="$build/tools/sample/tessaro-sample"
    if [[ -x "$sample" ]]; then
        echo "Making an A4 600 dpi scan with tessaro-sample ..." >&2
        "$sample" --width-mm 209.97 --height-mm 297 --dpi 600 --scan "$image" --original "$work/a4-original.bmp" -q
        rm -f "$work/a4-original.bmp"
        source_note="the sample generator's A4 page scanned at 600 dpi"
    else
        echo "Making an A4 600 dpi image of random pixels ..." >&2
        random_bmp 4960 7016 "$image"
        source_note="random pixels, A4 at 600 dpi"
    fi
else
    source_note="$image"
fi
cat "$image" >/dev/null

out="$work/out.bmp"
tiff_out="$work/out.tif"
names=() commands=() groups=()
add() { names+=("$1"); commands+=("$2"); groups+=("$3"); }
add 'cat in > out' "cat '$image' > '$out'" own
add 'tessaro standard' "'$cli' -q -o '$out' '$image'" own
add 'tessaro turbo' "'$cli' -q --turbo -o '$out' '$image'" own
add 'tessaro --auto' "'$cli' -q --auto -o '$out' '$image'" own
# Without syncing the output to the disk: the filter and the file work alone.
add 'tessaro standard --no-sync' "'$cli' -q --no-sync -o '$out' '$image'" own
add 'tessaro turbo --no-sync' "'$cli' -q --no-sync --turbo -o '$out' '$image'" own
add 'tessaro standard --no-sync -j 1 (one core)' "'$cli' -q --no-sync -j 1 -o '$out' '$image'" own
add 'tessaro standard, TESSARO_SCALAR=1' "TESSARO_SCALAR=1 '$cli' -q -o '$out' '$image'" own
add 'tessaro turbo, TESSARO_SCALAR=1' "TESSARO_SCALAR=1 '$cli' -q --turbo -o '$out' '$image'" own
add 'tessaro --auto, TESSARO_SCALAR=1' "TESSARO_SCALAR=1 '$cli' -q --auto -o '$out' '$image'" own
# tessaro-cli waits for its output to reach the disk; cat and vips do not.
add 'tessaro --auto --no-sync' "'$cli' -q --auto --no-sync -o '$out' '$image'" own
[[ -n "$baseline" ]] && add "tessaro --auto, baseline $(basename "$baseline")" "'$baseline' -q --auto -o '$out' '$image'" own
# The deviation --auto chose for this image, for vips.
rm -f "$out"
sigma=$("$cli" --auto --verbose -o "$out" "$image" 2>&1 | sed -n 's/.*filter: deviation \([0-9.]*\) px.*/\1/p')
rm -f "$out"
tiff=""
if command -v vips >/dev/null; then
    # The same page as an uncompressed TIFF, which vips reads natively.
    tiff="$work/page.tif"
    vips copy "$image" "$tiff"
    cat "$tiff" >/dev/null
    add 'tessaro --auto, TIFF in and out' "'$cli' -q --auto -o '$tiff_out' '$tiff'" own
    add 'tessaro --auto --no-sync, TIFF in and out' "'$cli' -q --auto --no-sync -o '$tiff_out' '$tiff'" own
    if [[ -n "$sigma" ]]; then
        add "vips gaussblur $sigma (--auto's deviation)" "vips gaussblur '$image' '$out' $sigma" peer
        add "vips gaussblur $sigma, TIFF in and out" "vips gaussblur '$tiff' '$tiff_out' $sigma" peer
    fi
    add 'vips gaussblur 1' "vips gaussblur '$image' '$out' 1" peer
fi
if ((imagemagick)) && command -v convert >/dev/null; then
    add 'ImageMagick convert -blur 0x1' "convert '$image' -blur 0x1 '$out'" peer
fi

# Median seconds of every command, in the order added.
medians=()
for group in own peer; do
    selected=()
    for i in "${!names[@]}"; do
        [[ ${groups[$i]} == "$group" ]] && selected+=("${commands[$i]}")
    done
    ((${#selected[@]})) || continue
    n=$runs warmup=1
    [[ $group == peer ]] && n=$peer_runs warmup=0
    hyperfine --style basic --warmup "$warmup" --runs "$n" --prepare "rm -f '$out' '$tiff_out'" --export-json "$work/$group.json" \
        "${selected[@]}" >&2
    mapfile -t -O "${#medians[@]}" medians < <(jq -r '.results[].median' "$work/$group.json")
done

peak_rss_mb() {
    rm -f "$out" "$tiff_out"
    /usr/bin/time -v sh -c "$1" 2>&1 >/dev/null | awk -F: '/Maximum resident set size/ {printf "%.1f", $2 / 1024}'
}

cat_median=${medians[0]}
standard_median=${medians[1]}
turbo_median=${medians[2]}
auto_median=${medians[3]}

echo
echo "Measured $(date -u '+%Y-%m-%d %H:%M UTC') on $(lscpu | sed -n 's/^Model name: *//p' | head -1)," \
    "$(nproc) cores; image: $source_note ($(stat -c %s "$image") bytes), in the page cache;" \
    "medians of $runs runs ($peer_runs for the peers)."
echo
echo "| command | median | × cat | tessaro standard is faster by | tessaro turbo is faster by | tessaro --auto is faster by | peak RSS |"
echo "|---|---:|---:|---:|---:|---:|---:|"
for i in "${!names[@]}"; do
    m=${medians[$i]}
    rss=$(peak_rss_mb "${commands[$i]}")
    awk -v name="${names[$i]}" -v m="$m" -v c="$cat_median" -v s="$standard_median" -v t="$turbo_median" \
        -v a="$auto_median" -v rss="$rss" \
        'BEGIN { printf "| %s | %.3f s | %.2f | %.2f × | %.2f × | %.2f × | %s MB |\n", name, m, m / c, m / s, m / t, m / a, rss }'
done
rm -f "$out" "$tiff_out"
if ((batch_pages > 0)); then
    echo
    "$here/bench/batch-throughput.sh" --pages "$batch_pages" --build "$build"
fi
