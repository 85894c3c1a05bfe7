#!/usr/bin/env bash
# What syncing the output costs: tessaro-cli on an A4 page at 600 dpi
# (4960 x 7016, made by tessaro-sample) with and without --no-sync, side by
# side in one hyperfine run, each run starting with nothing left to write
# back (sync as hyperfine's --prepare). The output goes to the work folder,
# so its file system is the one measured.
#
#   bench/sync-cost.sh [--runs N] [--build DIR] [--work DIR]
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
runs=20
build="$here/build"
work=""
while (($#)); do
    case "$1" in
    --runs) runs="$2"; shift 2 ;;
    --build) build="$2"; shift 2 ;;
    --work) work="$2"; shift 2 ;;
    -h | --help) sed -n '2,8p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "sync-cost.sh: unknown argument $1" >&2; exit 2 ;;
    esac
done
command -v hyperfine > /dev/null || { echo "sync-cost.sh: needs hyperfine" >&2; exit 2; }
cli="$build/cli/tessaro-cli"
sample="$build/tools/sample/tessaro-sample"
[[ -x "$cli" && -x "$sample" ]] || { echo "sync-cost.sh: build tessaro-cli and tessaro-sample in $build" >&2; exit 2; }

if [[ -z "$work" ]]; then
    work="$(mktemp -d)"
    trap 'rm -rf "$work"' EXIT
fi
"$sample" -q --width-mm 210 --height-mm 297 --dpi 600 --original "$work/original.bmp" --scan "$work/page.bmp"
rm -f "$work/original.bmp"

hyperfine --warmup 2 --runs "$runs" --prepare sync \
    -n sync "$cli -q --force -o $work/out.bmp $work/page.bmp" \
    -n no-sync "$cli -q --force --no-sync -o $work/out.bmp $work/page.bmp"
