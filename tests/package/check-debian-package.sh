#!/usr/bin/env bash
# Makes the Debian package from a finished build, unpacks it into a clean
# folder with dpkg-deb -x, and checks what a user would get: the right files
# in the right places, dependencies found by dpkg-shlibdeps, and a
# tessaro-cli that runs from the unpacked tree and descreens a sample.
#
# Usage: check-debian-package.sh BUILD_DIR VERSION TESSARO_SAMPLE
set -euo pipefail

build=$1 version=$2 sample=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

for tool in cpack dpkg-deb dpkg-shlibdeps file; do
    command -v "$tool" >/dev/null || fail "$tool is missing (tools/install-deps.sh installs it)"
done

(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack -G DEB"; }
arch=$(dpkg --print-architecture)
deb=$work/out/tessaro_${version}_${arch}.deb
[[ -f $deb ]] || fail "no $deb; cpack made: $(ls "$work/out")"

echo "== control"
dpkg-deb -f "$deb"
[[ $(dpkg-deb -f "$deb" Package) == tessaro ]] || fail "package name"
[[ $(dpkg-deb -f "$deb" Version) == "$version" ]] || fail "package version"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libstdc++6; do
    [[ $depends == *"$library "* || $depends == *"$library" || $depends == *"$library,"* ]] ||
        fail "Depends lacks $library: $depends"
done

echo "== contents"
dpkg-deb -c "$deb" | awk '{print $6}' | tee "$work/contents"
# Only what a user needs: the tools, manual pages, the desktop entries,
# icons and the desktop's service and metadata files. No tests, no developer
# tools.
allowed=(
    '^\./usr/bin/(tessaro-cli|Tessaro|tessaro-studio)$'
    '^\./usr/share/man/man1/[^/]+\.1\.gz$'
    '^\./usr/share/applications/[^/]+\.desktop$'
    '^\./usr/share/icons/hicolor/[^/]+/apps/[^/]+$'
    '^\./usr/share/dbus-1/services/[^/]+\.service$'
    '^\./usr/share/metainfo/[^/]+\.xml$'
    '^\./usr/share/doc/tessaro/'
)
unexpected=$(grep -v '/$' "$work/contents" | grep -Ev "$(IFS='|'; echo "${allowed[*]}")" || true)
[[ -z $unexpected ]] || fail "files that do not belong in the package: $unexpected"
# The desktop tools, when this build has them, come with their entries and icons.
if [[ -x $build/app/Tessaro ]]; then
    grep -qx './usr/bin/Tessaro' "$work/contents" || fail "usr/bin/Tessaro"
    grep -qx './usr/bin/tessaro-studio' "$work/contents" || fail "usr/bin/tessaro-studio"
    grep -qx './usr/share/applications/tessaro-studio.desktop' "$work/contents" || fail "no tessaro-studio.desktop"
    grep -q '^\./usr/share/applications/.*\.desktop$' "$work/contents" || fail "no .desktop file"
    grep -q '^\./usr/share/icons/hicolor/' "$work/contents" || fail "no icon in the hicolor theme"
fi

root=$work/root
dpkg-deb -x "$deb" "$root"
[[ -x $root/usr/bin/tessaro-cli ]] || fail "usr/bin/tessaro-cli"
manual=$root/usr/share/man/man1/tessaro-cli.1.gz
[[ -f $manual ]] || fail "usr/share/man/man1/tessaro-cli.1.gz"
gzip -dc "$manual" | grep -q '^\.TH TESSARO-CLI 1 .*Tessaro '"$version" || fail "manual page header"

echo "== run"
reported=$("$root/usr/bin/tessaro-cli" --version)
[[ $reported == "tessaro-cli $version" ]] || fail "--version says '$reported'"
"$sample" --quiet --width-mm 12 --height-mm 9 --dpi 300 --original "$work/original.bmp" --scan "$work/scan.bmp"
"$root/usr/bin/tessaro-cli" --quiet "$work/scan.bmp"
[[ $(stat -c %s "$work/Tessaro_scan.bmp") == $(stat -c %s "$work/scan.bmp") ]] || fail "descreened sample size"
echo "OK: $(basename "$deb")"
