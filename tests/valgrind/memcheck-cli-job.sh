#!/usr/bin/env bash
# Whole command-line jobs under valgrind's memcheck, standard pass and turbo
# pass: no invalid access, no use of undefined values, no leak. The
# outputs must also equal those of the same jobs run natively.
#
#   memcheck-cli-job.sh TESSARO_CLI TESSARO_SAMPLE
set -euo pipefail

cli=$1
sample=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/tessaro-memcheck.XXXXXX")
trap 'rm -rf "$work"' EXIT

# 236 x 177 pixels: three strips, the last one short.
"$sample" --quiet --width-mm 20 --height-mm 15 --dpi 300 --original "$work/original.bmp" --scan "$work/scan.bmp"

memcheck=(valgrind --tool=memcheck --error-exitcode=99 --leak-check=full
          --errors-for-leak-kinds=definite,indirect --show-leak-kinds=definite,indirect
          --track-origins=yes --quiet)

# Each case: a name, the filter level's switch, the command-line flags. Under
# valgrind the CPU shows no AVX-512, so the fastest level it runs is AVX2;
# the third case runs the plain scalar code.
cases=(
    "standard|0|"
    "turbo-dpi300|0|--turbo --dpi300"
    "standard-plain|1|"
)
status=0
for c in "${cases[@]}"; do
    IFS='|' read -r name scalar flags <<<"$c"
    # shellcheck disable=SC2086 # the flags are words
    TESSARO_SCALAR=$scalar "$cli" --quiet $flags -o "$work/$name-native.bmp" "$work/scan.bmp"
    echo "memcheck: $name"
    # shellcheck disable=SC2086
    if ! TESSARO_SCALAR=$scalar "${memcheck[@]}" "$cli" --quiet $flags -o "$work/$name.bmp" "$work/scan.bmp"; then
        echo "FAIL: memcheck found errors in the $name job" >&2
        status=1
        continue
    fi
    if ! cmp "$work/$name.bmp" "$work/$name-native.bmp"; then
        echo "FAIL: the $name job wrote a different image under valgrind" >&2
        status=1
    fi
done
exit "$status"
