#!/usr/bin/env bash
# Installs a build into a fresh prefix and checks the desktop tools' files:
# each executable, its icon sizes under the name its desktop entry uses, and
# the desktop entry starting it: Tessaro, and Tessaro Studio with a file.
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

# check EXECUTABLE ENTRY EXEC SIZES...: the executable, its desktop entry
# with that Exec line, and its icons.
check() {
    local program=$1 entry=$prefix/share/applications/$2 exec=$3
    shift 3
    [[ -x $prefix/bin/$program ]] || fail "bin/$program missing"
    [[ -f $entry ]] || fail "desktop entry $entry missing"
    grep -qx "Exec=$exec" "$entry" || fail "desktop entry $entry does not start $program"
    local icon size png width height
    icon=$(sed -n 's/^Icon=//p' "$entry")
    for size in "$@"; do
        png=$prefix/share/icons/hicolor/${size}x${size}/apps/$icon.png
        [[ -f $png ]] || fail "icon $png missing"
        # PNG header: width and height as big-endian words at bytes 16 and 20.
        read -r width height < <(od -An -tu1 -j16 -N8 "$png" | awk '{ print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8 }')
        [[ $width -eq $size && $height -eq $size ]] || fail "icon $png is ${width}x${height}"
    done
    if command -v desktop-file-validate > /dev/null; then
        desktop-file-validate "$entry" || fail "desktop entry $entry does not validate"
    fi
}

check Tessaro tessaro.desktop Tessaro 16 32
check tessaro-studio tessaro-studio.desktop 'tessaro-studio %f' 16 32 64
echo "PASS: installed Tessaro and Tessaro Studio, their icons and their desktop entries"
