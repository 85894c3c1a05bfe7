#!/bin/bash
# A batch of generated pages through the recipes for more than one machine:
# GNU parallel (each job a list of pages on standard input, as the README
# shows with --sshlogin; here ":" is this machine), and the Slurm job-array
# script as a real array on a one-machine Slurm cluster, with one task
# killed in the middle of its work and submitted again. Each time the merged
# reports must account for every page, and every output must be there,
# complete and the same as tessaro-cli writes it alone.
#
#   tests/batch/distributed-run-test.sh BUILD_DIR [parallel|slurm]...
#
# The Slurm part needs a running cluster (sinfo answers): test.sh starts one.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath "$1")
shift
parts=("$@")
((${#parts[@]})) || parts=(parallel slurm)
cli=$build/cli/tessaro-cli
sample=$build/tools/sample/tessaro-sample

work=$(mktemp -d /tmp/tessaro-batch-XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "distributed run: $*" >&2
    exit 1
}

# Small pages in two folders, and what tessaro-cli alone makes of them.
pages=24
for k in $(seq 1 $pages); do
    folder=$work/scans/issue-$((k % 2))
    mkdir -p "$folder"
    "$sample" --quiet --width-mm 40 --height-mm 60 --dpi 300 --lpi 150 --seed "$k" \
        --original "$work/original.bmp" --scan "$folder/page $k.bmp"
done
(cd "$work/scans" && find . -name '*.bmp' | sort) | sed "s|^\\.|$work/scans|" >"$work/list"
"$cli" --quiet --files-from "$work/list" --output-dir "$work/expected" --base "$work/scans"

# Every page once in the merged report, written or skipped, its output the
# same as the one made alone.
check() {
    local name=$1 out=$2 merged=$3
    [[ $(wc -l <"$merged") -eq $pages ]] || fail "$name: $(wc -l <"$merged") report lines for $pages pages"
    if jq -e 'select(.status != "written" and .status != "skipped")' "$merged" >/dev/null; then
        fail "$name: a page did not succeed: $(jq -c 'select(.status == "failed")' "$merged")"
    fi
    [[ $(jq -r '.input' "$merged" | sort) == $(sort "$work/list") ]] || fail "$name: the report's inputs are not the list"
    while IFS= read -r expected; do
        local relative=${expected#"$work/expected/"}
        cmp -s "$expected" "$out/$relative" || fail "$name: $relative differs from tessaro-cli's own"
    done < <(find "$work/expected" -type f)
    [[ $(find "$out" -type f | wc -l) -eq $pages ]] || fail "$name: $(find "$out" -type f | wc -l) files written"
    echo "distributed run: $name: $pages pages, reports and files agree"
}

for part in "${parts[@]}"; do
    case $part in
    parallel)
        # Lists of four pages per job, two jobs at a time, one report per job slot.
        parallel --will-cite --pipe -N 4 -j 2 --sshlogin : \
            "$cli" --quiet --files-from - --skip-existing --output-dir "$work/out-parallel" \
            --base "$work/scans" -j 1 --report "$work/reports-parallel/slot-{%}.jsonl" <"$work/list" ||
            fail "parallel: a job failed"
        tools/batch/merge-reports.sh "$work"/reports-parallel/*.jsonl >"$work/merged-parallel.jsonl"
        check parallel "$work/out-parallel" "$work/merged-parallel.jsonl"
        ;;
    slurm)
        sinfo >/dev/null 2>&1 || fail "slurm: no cluster answers (start one first)"
        export TESSARO_CLI=$cli
        script=$(realpath tools/batch/tessaro-array.sbatch)
        arguments=(--tasks 3 "$work/list" "$work/out-slurm" "$work/reports-slurm" "$work/scans")
        # Slow pages, so that a task can be caught in the middle of one.
        job=$(cd "$work" && sbatch --parsable --array=0-2 --cpus-per-task=1 "$script" "${arguments[@]}" -- --dpi300)
        # Kill task 1 once it has reported its first page, as a node that
        # dies would: its process at once, then what Slurm holds of it.
        report=$work/reports-slurm/task-1.jsonl
        for _ in $(seq 1 30000); do
            [[ -s $report ]] && break
            sleep 0.002
        done
        pkill -KILL -f -- "--report $report" || true
        scancel --signal=KILL "${job}_1" 2>/dev/null || true
        while squeue -h -j "$job" 2>/dev/null | grep -q .; do sleep 0.5; done
        done_before=$(wc -l <"$report" 2>/dev/null || echo 0)
        echo "distributed run: slurm: task 1 killed after $done_before of its $((pages / 3)) pages"
        (cd "$work" && sbatch --parsable --wait --array=1 --cpus-per-task=1 "$script" "${arguments[@]}" -- --dpi300) >/dev/null ||
            fail "slurm: the resubmitted task failed"
        tools/batch/merge-reports.sh "$work"/reports-slurm/*.jsonl >"$work/merged-slurm.jsonl"
        rm -rf "$work/expected"
        "$cli" --quiet --dpi300 --files-from "$work/list" --output-dir "$work/expected" --base "$work/scans"
        check slurm "$work/out-slurm" "$work/merged-slurm.jsonl"
        ;;
    *) fail "unknown part $part" ;;
    esac
done
