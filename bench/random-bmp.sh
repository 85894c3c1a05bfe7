# Sourced by the timing scripts: random_bmp WIDTH HEIGHT FILE writes a 24-bit
# bottom-up BMP of random pixels.
random_bmp() {
    local width=$1 height=$2 out=$3
    local row=$((3 * width)) pad=$(((4 - 3 * width % 4) % 4))
    local data=$(((row + pad) * height))
    le32() { printf '%08x' "$1" | sed -E 's/(..)(..)(..)(..)/\\x\4\\x\3\\x\2\\x\1/'; }
    {
        printf 'BM'; printf "$(le32 $((54 + data)))"; printf '\x00\x00\x00\x00'; printf "$(le32 54)"
        printf "$(le32 40)$(le32 "$width")$(le32 "$height")"; printf '\x01\x00\x18\x00'
        printf "$(le32 0)$(le32 "$data")$(le32 0)$(le32 0)$(le32 0)$(le32 0)"
        head -c "$data" /dev/urandom
    } >"$out"
}
