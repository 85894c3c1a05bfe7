#!/bin/bash
# A Slurm job array that descreens a list of scans: each array task takes
# every n-th line of the list (task k: lines k, k+n, k+2n, ...), so the tasks
# get a like share of a list sorted by folder or size. Each task writes the
# outputs into one output folder and its own JSON-lines report; with
# --skip-existing a task that is killed and submitted again (or the whole
# array, run again) does only what is missing. tools/batch/merge-reports.sh
# joins the reports.
#
#   sbatch --array=0-15 tools/batch/tessaro-array.sbatch --tasks 16 LIST OUTPUT_DIR REPORT_DIR [BASE] [-- OPTIONS]
#   sbatch --array=7 tools/batch/tessaro-array.sbatch --tasks 16 ...   # task 7 again
#
# LIST holds one input path per line. BASE, when given, is the folder whose
# subfolders are mirrored below OUTPUT_DIR. OPTIONS go to tessaro-cli as they
# are (e.g. --auto, --turbo). tessaro-cli is taken from $TESSARO_CLI, else
# from the PATH. Each task uses the CPUs Slurm gives it (-j).
#SBATCH --job-name=tessaro
#SBATCH --cpus-per-task=2
#SBATCH --output=tessaro-%A_%a.log
set -euo pipefail

usage() {
    echo "usage: sbatch --array=0-N-1 $0 --tasks N LIST OUTPUT_DIR REPORT_DIR [BASE] [-- OPTIONS]" >&2
    exit 2
}
[[ ${1:-} == --tasks && $# -ge 5 ]] || usage
tasks=$2
list=$3
output=$4
reports=$5
shift 5
base=()
if [[ $# -gt 0 && $1 != -- ]]; then
    base=(--base "$1")
    shift
fi
[[ ${1:-} == -- ]] && shift
task=${SLURM_ARRAY_TASK_ID:?run this with sbatch --array}
(( task >= 0 && task < tasks )) || { echo "array task $task is not below --tasks $tasks" >&2; exit 2; }

cli=${TESSARO_CLI:-tessaro-cli}
mkdir -p "$reports"
awk -v n="$tasks" -v k="$task" '(NR - 1) % n == k' "$list" |
    "$cli" --quiet --files-from - --skip-existing --output-dir "$output" "${base[@]}" \
        --report "$reports/task-$task.jsonl" -j "${SLURM_CPUS_PER_TASK:-1}" "$@"
