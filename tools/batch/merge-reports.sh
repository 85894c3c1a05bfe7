#!/bin/bash
# Joins the JSON-lines reports of a distributed run (array tasks, GNU
# parallel jobs, runs resumed after a kill) into one line per input, on
# standard output: an input written in any run counts as written, else as
# skipped when a run found its output done, else as failed (with the last
# warning). The last line of the same status wins. Needs jq.
#
#   tools/batch/merge-reports.sh reports/*.jsonl > merged.jsonl
#   jq -r 'select(.status == "failed") | .input' merged.jsonl   # what to look at
set -euo pipefail
(($#)) || { echo "usage: $0 REPORT.jsonl..." >&2; exit 2; }
jq -c -s '
    def rank: {"written": 3, "skipped": 2, "failed": 1}[.status] // 0;
    group_by(.input)
    | map(to_entries | max_by([(.value | rank), .key]) | .value)
    | sort_by(.input)[]
' "$@"
