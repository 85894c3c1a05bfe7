#!/usr/bin/env bash
# Runs every fuzz target of a TESSARO_FUZZ build for a bounded time, all at
# once, each on a work copy of the seed corpus and its regression files (the
# repository is never written). Fails when a target finds a crash, a leak or
# a timeout, and says where the input that shows it was saved.
#
#   tests/fuzz/run-fuzzers.sh BUILD_DIR [SECONDS] [-- LIBFUZZER_OPTIONS...]
#
# Logs and crash files stay in BUILD_DIR/fuzz-results/.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
build=$(cd "${1:?usage: run-fuzzers.sh BUILD_DIR [SECONDS] [-- LIBFUZZER_OPTIONS...]}" && pwd)
seconds=${2:-60}
shift $(( $# >= 2 ? 2 : 1 ))
[[ ${1:-} == -- ]] && shift
extra=("$@")

targets=(bmp_reader_fuzzer image_job_fuzzer format_reader_fuzzer)
results=$build/fuzz-results
mkdir -p "$results"
work=$(mktemp -d "${TMPDIR:-/tmp}/tessaro-fuzz-corpus.XXXXXX")
trap 'rm -rf "$work"' EXIT

started=$work/started
touch "$started"
declare -A pids
for target in "${targets[@]}"; do
    corpus=$work/$target
    mkdir -p "$corpus"
    dict=$here/bmp.dict
    if [[ $target == format_reader_fuzzer ]]; then
        # The public PNG, TIFF and JPEG files, their folder kept in the name.
        for folder in png/pngsuite png/testpngs png/crashers tiff jpeg; do
            for f in "$source_dir/tests/data/$folder"/*.{png,tif,tiff,jpg}; do
                [[ -e $f ]] && cp "$f" "$corpus/${folder//\//-}-$(basename "$f")"
            done
        done
        dict=$here/formats.dict
    else
        find "$source_dir/tests/data/bmpsuite" -name '*.bmp' -exec cp {} "$corpus/" \;
    fi
    if [[ -d $here/regressions/$target ]]; then
        cp "$here/regressions/$target"/* "$corpus/"
    fi
    # -close_fd_mask=3: the reader's report lines would drown the fuzzer's
    # own; crash reports still reach the log.
    "$build/tests/fuzz/$target" "$corpus" \
        -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2560 \
        -dict="$dict" -close_fd_mask=3 -print_final_stats=1 \
        -artifact_prefix="$results/$target-" "${extra[@]}" \
        >"$results/$target.log" 2>&1 &
    pids[$target]=$!
done

failed=0
for target in "${targets[@]}"; do
    if wait "${pids[$target]}"; then
        runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$results/$target.log" | grep -o '[0-9]*$' || true)
        echo "$target: nothing found in ${seconds} s (${runs:-?} runs)"
    else
        failed=1
        echo "$target: FOUND A PROBLEM; log: $results/$target.log" >&2
        grep -E '^(==[0-9]+==ERROR|SUMMARY|.*expectation failed)' "$results/$target.log" | head -5 >&2 || true
        find "$results" -name "$target-*" -newer "$started" | while read -r f; do
            echo "  input saved as $f (replay: $build/tests/fuzz/$target $f)" >&2
        done
        echo "  once fixed, keep the input in tests/fuzz/regressions/$target/" >&2
    fi
done
exit "$failed"
