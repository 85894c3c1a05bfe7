#!/usr/bin/env bash
# Installs a build into a fresh prefix and checks the desktop tool's files:
# the executable, the two icon sizes under the name the desktop entry uses,
# and the desktop entry starting Tessaro.
#
# Usage: install_test.sh path/to/build
set -euo pipefail

build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" > /dev/null

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

[[ -x $prefix/bin/Tessaro ]] || fail "bin/Tessaro missing"
entry=$prefix/share/applications/tessaro.desktop
[[ -f $entry ]] || fail "desktop entry missing"
grep -qx 'Exec=Tessaro' "$entry" || fail "desktop entry does not start Tessaro"
icon=$(sed -n 's/^Icon=//p' "$entry")
for size in 16 32; do
    png=$prefix/share/icons/hicolor/${size}x${size}/apps/$icon.png
    [[ -f $png ]] || fail "icon $png missing"
    # PNG header: width and height as big-endian words at bytes 16 and 20.
    read -r width height < <(od -An -tu1 -j16 -N8 "$png" | awk '{ print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8 }')
    [[ $width -eq $size && $height -eq $size ]] || fail "icon $png is ${width}x${height}"
done
if command -v desktop-file-validate > /dev/null; then
    desktop-file-validate "$entry" || fail "desktop entry does not validate"
fi
echo "PASS: installed Tessaro, its icons and its desktop entry"
