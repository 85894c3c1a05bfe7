#!/usr/bin/env python3
"""Draws the program icon (resource 128) as two 16-colour PNGs, and Tessaro
Studio's icon in three sizes.

The picture is a tile whose upper-left half is a halftone dot screen and
whose lower-right half is the same tone made smooth, split by a bright
diagonal: what the tool does to a scan. Studio's icon is the same tile under
a magnifying glass that shows the dots large on one side of the split and
the smooth tone on the other: the preview. Run from the repository root:

    tools/draw-icon.py res/icons
"""
import struct
import sys
import zlib
from pathlib import Path

# Index 0 is transparent; the rest come from the classic 16-colour palette.
PALETTE = [
    (0x00, 0x00, 0x00),  # 0 transparent
    (0x00, 0x00, 0x00),  # 1 black: outline
    (0x00, 0x00, 0x80),  # 2 navy: dots
    (0xFF, 0xFF, 0xFF),  # 3 white: paper
    (0x80, 0x80, 0x80),  # 4 gray: shadow
    (0x00, 0x80, 0x80),  # 5 teal: smooth tone
    (0x00, 0xFF, 0xFF),  # 6 aqua: smooth highlight
    (0xFF, 0xFF, 0x00),  # 7 yellow: the sweep
    (0xC0, 0xC0, 0xC0),  # 8 silver: light dots
]
TRANSPARENT, BLACK, NAVY, WHITE, GRAY, TEAL, AQUA, YELLOW, SILVER = range(9)


def draw(size):
    """One image of size x size palette indices."""
    scale = size // 16
    lo, hi = scale, size - 2 * scale  # tile edges, leaving room for the shadow
    px = [[TRANSPARENT] * size for _ in range(size)]
    for y in range(size):
        for x in range(size):
            # Drop shadow one step right and down.
            sx, sy = x - scale, y - scale
            if lo <= sx <= hi and lo <= sy <= hi:
                px[y][x] = GRAY
            if not (lo <= x <= hi and lo <= y <= hi):
                continue
            if x in (lo, hi) or y in (lo, hi):
                px[y][x] = BLACK
                continue
            d = (x - lo) + (y - lo)  # distance along the diagonal
            span = hi - lo
            if abs(d - span) <= scale // 2:
                px[y][x] = YELLOW
            elif d < span:
                # A 45-degree screen: dots on every other cell of a checkerboard.
                cell = 2 * scale
                cx, cy = (x - lo) // cell, (y - lo) // cell
                inside = (x - lo) % cell < scale and (y - lo) % cell < scale
                if (cx + cy) % 2 == 0 and inside:
                    px[y][x] = NAVY
                elif (cx + cy) % 2 == 1 and inside:
                    px[y][x] = SILVER
                else:
                    px[y][x] = WHITE
            else:
                # The smooth side lightens toward the lower right corner.
                px[y][x] = AQUA if d > span + (span * 2) // 3 else TEAL
    return px


def draw_studio(size):
    """The tile under a magnifying glass: size x size palette indices."""
    px = draw(size)
    cx = cy = size * 0.58  # the lens's centre, over the split
    radius = size * 0.30
    ring = max(1.0, size / 16)
    dot = size / 8  # the magnified screen's pitch
    for y in range(size):
        for x in range(size):
            fx, fy = x + 0.5, y + 0.5
            d = ((fx - cx) ** 2 + (fy - cy) ** 2) ** 0.5
            if d <= radius - ring:
                if fx - fy < 0:
                    px[y][x] = TEAL  # the smooth side, below the split
                else:
                    # A few large dots: the screen seen close.
                    u, v = (fx - cx) % dot, (fy - cy) % dot
                    px[y][x] = NAVY if (u - dot / 2) ** 2 + (v - dot / 2) ** 2 < (dot / 3) ** 2 else WHITE
            elif d <= radius:
                px[y][x] = BLACK
    # The handle, from the lens toward the lower right corner.
    for y in range(size):
        for x in range(size):
            fx, fy = x + 0.5, y + 0.5
            along = (fx - cx + fy - cy) / 2 ** 0.5
            across = abs(fx - cx - (fy - cy)) / 2 ** 0.5
            if radius <= along <= size * 0.62 and across <= max(1.0, size / 14):
                px[y][x] = BLACK
    return px


def png(pixels):
    """Palette PNG, 4 bits per pixel, index 0 transparent."""
    size = len(pixels)
    rows = b""
    for row in pixels:
        packed = bytes((row[i] << 4) | row[i + 1] for i in range(0, size, 2))
        rows += b"\x00" + packed

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 4, 3, 0, 0, 0)
    palette = b"".join(bytes(rgb) for rgb in PALETTE)
    alpha = bytes([0] + [255] * (len(PALETTE) - 1))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"PLTE", palette) + chunk(b"tRNS", alpha)
            + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def main():
    out = Path(sys.argv[1] if len(sys.argv) > 1 else "res/icons")
    out.mkdir(parents=True, exist_ok=True)
    for size in (32, 16):
        (out / f"tessaro-{size}.png").write_bytes(png(draw(size)))
    for size in (64, 32, 16):
        (out / f"tessaro-studio-{size}.png").write_bytes(png(draw_studio(size)))


if __name__ == "__main__":
    main()
