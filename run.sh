#!/usr/bin/env bash
# Installs what Tessaro needs, builds it and runs it. With arguments, they go
# to tessaro-cli; without, the tool's help is shown.
set -euo pipefail
cd "$(dirname "$0")"

tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build

if (($#)); then
    exec build/cli/tessaro-cli "$@"
fi
build/cli/tessaro-cli --help
