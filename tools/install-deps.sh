#!/usr/bin/env bash
# Installs what building, running and testing Tessaro need, from Debian's
# packages. Run as root; packages already present are left alone. Further
# package names given as arguments are installed too.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config
    dpkg-dev file
    libgtest-dev libgmock-dev libbenchmark-dev
    libtiff-dev libpng-dev libjpeg-dev
    qt6-base-dev qt6-base-dev-tools
    xvfb xdotool xauth dbus dbus-x11 libglib2.0-bin
    fonts-dejavu-core imagemagick desktop-file-utils
    clang libfuzzer-14-dev valgrind strace
    libclang-rt-14-dev
    "$@"
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
