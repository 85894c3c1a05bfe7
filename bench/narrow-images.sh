#!/usr/bin/env bash
# Time per byte of images a few pixels wide and millions of rows tall against
# the A4 page at 600 dpi, whole process, side by side in one run: the cost of
# each row and strip must stay small against its bytes.
#
#   bench/narrow-images.sh [--runs N] [--widths "1 2 3 8"] [--megabytes MB]
#                          [--build DIR] [--work DIR] [--turbo] [--no-sync]
#
# Every narrow image is random pixels of about MB megabytes (40) in the file;
# the A4 page is 4960 x 7016 random pixels (104 MB). Prints a Markdown table
# of medians (N runs, 10) and each image's time per byte as a multiple of the
# A4 page's. Needs hyperfine and jq.
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
runs=10
widths="1 2 3 8"
megabytes=40
build="$here/build"
work=""
flags=""
while (($#)); do
    case "$1" in
    --runs) runs="$2"; shift 2 ;;
    --widths) widths="$2"; shift 2 ;;
    --megabytes) megabytes="$2"; shift 2 ;;
    --build) build="$2"; shift 2 ;;
    --work) work="$2"; shift 2 ;;
    --turbo | --no-sync) flags="$flags $1"; shift ;;
    -h | --help) sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "narrow-images.sh: unknown argument $1" >&2; exit 2 ;;
    esac
done
for tool in hyperfine jq; do
    command -v "$tool" >/dev/null || { echo "narrow-images.sh: $tool is needed" >&2; exit 1; }
done
cli="$build/cli/tessaro-cli"
[[ -x "$cli" ]] || { echo "narrow-images.sh: no $cli; build first" >&2; exit 1; }
if [[ -z "$work" ]]; then
    work="$(mktemp -d "${TMPDIR:-/tmp}/tessaro-narrow.XXXXXX")"
    trap 'rm -rf "$work"' EXIT
fi
source "$here/bench/random-bmp.sh"

images=("$work/a4.bmp")
[[ -f "$work/a4.bmp" ]] || random_bmp 4960 7016 "$work/a4.bmp"
for width in $widths; do
    stride=$(((3 * width + 3) / 4 * 4))
    height=$((megabytes * 1000000 / stride))
    image="$work/w$width-h$height.bmp"
    [[ -f "$image" ]] || random_bmp "$width" "$height" "$image"
    images+=("$image")
done
cat "${images[@]}" >/dev/null

out="$work/out.bmp"
commands=()
for image in "${images[@]}"; do
    commands+=("'$cli' -q $flags -o '$out' '$image'")
done
hyperfine --style basic --warmup 1 --runs "$runs" --prepare "rm -f '$out'" --export-json "$work/times.json" \
    "${commands[@]}" >&2
mapfile -t medians < <(jq -r '.results[].median' "$work/times.json")

echo
echo "Measured $(date -u '+%Y-%m-%d %H:%M UTC') on $(nproc) cores; tessaro-cli${flags:- standard};" \
    "medians of $runs runs; random pixels, in the page cache."
echo
echo "| image | bytes | median | ns per byte | × the A4 page per byte |"
echo "|---|---:|---:|---:|---:|"
a4_bytes=$(stat -c %s "${images[0]}")
for i in "${!images[@]}"; do
    image=${images[$i]}
    bytes=$(stat -c %s "$image")
    name=$(basename "$image" .bmp)
    [[ $i == 0 ]] && name="A4 600 dpi (4960 x 7016)"
    awk -v name="$name" -v b="$bytes" -v m="${medians[$i]}" -v ab="$a4_bytes" -v am="${medians[0]}" \
        'BEGIN { printf "| %s | %d | %.3f s | %.2f | %.2f |\n", name, b, m, m / b * 1e9, (m / b) / (am / ab) }'
done
rm -f "$out"
