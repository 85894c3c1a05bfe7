#!/usr/bin/env bash
# Pages per second of one tessaro-cli run over a batch of pages with -j 1
# and with -j 2 (or the -j values given), side by side in one run, and the
# pages per hour and gigabytes per hour that makes on this machine.
#
#   bench/batch-throughput.sh [--pages N] [--runs N] [--jobs "1 2"] [--sync]
#                             [--build DIR] [--work DIR]
#
# The pages are A4 at 600 dpi from the sample generator, each with its own
# seed (20 by default: 2 GB of BMP; a copy of one page when the generator is
# not built). Outputs go to --output-dir and are removed before each run;
# runs are without --no-sync only with --sync. Needs hyperfine and jq.
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
pages=20
runs=3
jobs="1 2"
sync_flag="--no-sync"
build="$here/build"
work=""
while (($#)); do
    case "$1" in
    --pages) pages="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    --jobs) jobs="$2"; shift 2 ;;
    --sync) sync_flag=""; shift ;;
    --build) build="$2"; shift 2 ;;
    --work) work="$2"; shift 2 ;;
    -h | --help) sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "batch-throughput.sh: unknown argument $1" >&2; exit 2 ;;
    esac
done
for tool in hyperfine jq; do
    command -v "$tool" >/dev/null || { echo "batch-throughput.sh: $tool is needed" >&2; exit 1; }
done
cli="$build/cli/tessaro-cli"
sample="$build/tools/sample/tessaro-sample"
[[ -x "$cli" ]] || { echo "batch-throughput.sh: no $cli; build first" >&2; exit 1; }

if [[ -z "$work" ]]; then
    work="$(mktemp -d "${TMPDIR:-/tmp}/tessaro-batch.XXXXXX")"
    trap 'rm -rf "$work"' EXIT
fi
mkdir -p "$work/pages" "$work/out"
echo "Making $pages A4 pages at 600 dpi ..." >&2
for ((k = 1; k <= pages; k++)); do
    page="$work/pages/page-$k.bmp"
    [[ -f "$page" ]] && continue
    if [[ -x "$sample" && ( $k -le 4 || ! -f "$work/pages/page-1.bmp" ) ]]; then
        "$sample" --width-mm 209.97 --height-mm 297 --dpi 600 --seed "$k" -q \
            --scan "$page" --original "$work/original.bmp"
        rm -f "$work/original.bmp"
    else
        # Past four pages, copies: what the filter does does not hang on the seed.
        cp "$work/pages/page-$(((k - 1) % 4 + 1)).bmp" "$page"
    fi
done
cat "$work"/pages/*.bmp >/dev/null
bytes=$(cat "$work"/pages/*.bmp | wc -c)

commands=()
for j in $jobs; do
    commands+=("'$cli' -q $sync_flag -j $j --output-dir '$work/out' '$work'/pages/*.bmp")
done
hyperfine --style basic --warmup 1 --runs "$runs" --prepare "rm -f '$work'/out/*" \
    --export-json "$work/batch.json" "${commands[@]}" >&2
mapfile -t medians < <(jq -r '.results[].median' "$work/batch.json")

echo
echo "Measured $(date -u '+%Y-%m-%d %H:%M UTC') on $(lscpu | sed -n 's/^Model name: *//p' | head -1)," \
    "$(nproc) cores; $pages A4 600 dpi pages ($bytes bytes) in the page cache;" \
    "medians of $runs runs${sync_flag:+, --no-sync}."
echo
echo "| -j | median | pages/s | × -j $(echo "$jobs" | cut -d' ' -f1) | pages/hour | GB/hour |"
echo "|---:|---:|---:|---:|---:|---:|"
i=0
for j in $jobs; do
    awk -v j="$j" -v m="${medians[$i]}" -v first="${medians[0]}" -v n="$pages" -v b="$bytes" \
        'BEGIN { printf "| %s | %.2f s | %.2f | %.2f | %.0f | %.0f |\n", j, m, n / m, first / m, 3600 * n / m, 3600 * b / m / 1e9 }'
    i=$((i + 1))
done
