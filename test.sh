#!/usr/bin/env bash
# Installs what the tests need, builds everything and runs the whole test
# suite; a batch across GNU parallel and a Slurm job array; the whole suite
# again built with AddressSanitizer and UndefinedBehaviorSanitizer; jobs on
# several threads under ThreadSanitizer; and each fuzz target for a minute.
set -euo pipefail
cd "$(dirname "$0")"

tools/install-deps.sh parallel jq
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build-test
ctest --test-dir build-test --output-on-failure --timeout 600 -j2

# A batch through GNU parallel and through the Slurm job-array script on a
# one-machine Slurm cluster started for it.
trap 'tests/batch/slurm-single-node.sh stop' EXIT
tests/batch/slurm-single-node.sh start
tests/batch/distributed-run-test.sh build-test parallel slurm
tests/batch/slurm-single-node.sh stop
trap - EXIT

# Every test again with ASan + UBSan; any finding fails its test.
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSARO_SANITIZE=address,undefined
cmake --build build-sanitize -j2
ctest --test-dir build-sanitize --output-on-failure --timeout 900 -j2

# Jobs on two threads at once, and one image on two lanes, under ThreadSanitizer.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSARO_SANITIZE=thread -DTESSARO_BUILD_GUI=OFF
cmake --build build-tsan -j2 --target job_concurrency_tests
ctest --test-dir build-tsan --output-on-failure --timeout 900 -R ConcurrentJobs

# The libFuzzer targets (clang), all at once for a minute; a crash fails
# the run and is kept in build-fuzz/fuzz-results/.
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DTESSARO_FUZZ=ON -DTESSARO_BUILD_GUI=OFF -DBUILD_TESTING=OFF
cmake --build build-fuzz -j2 --target bmp_reader_fuzzer image_job_fuzzer format_reader_fuzzer
tests/fuzz/run-fuzzers.sh build-fuzz 60
