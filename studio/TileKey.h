// A tile of the preview: one side (the scan, or the scan filtered with some
// settings), at one level, TileSize display pixels square on that level's
// grid (smaller at the picture's right and bottom edge). A tile is made in
// pieces, only as far as the view shows it.
#pragma once

#include <QRect>
#include <QRegion>
#include <cstddef>
#include <vector>

#include "studio/FilterChoice.h"
#include "studio/Picture.h"

enum class Side { Before, After };

struct TileKey {
    static constexpr int TileSize = 256;

    Side side = Side::Before;
    StudioSettings settings;  // normalized; the defaults for Before
    int level = 0;
    int column = 0;
    int row = 0;

    bool operator==(const TileKey& other) const
    {
        return side == other.side && level == other.level && column == other.column && row == other.row &&
               settings == other.settings;
    }
};

struct TileKeyHash {
    std::size_t operator()(const TileKey& key) const;
};

// The tile's display pixels at its level, within the picture.
QRect TileArea(const PictureShape& shape, const TileKey& key);

// Display pixels of a tile, at its level, made at once.
struct TilePiece {
    // Pieces begin and end on this grid of picture pixels, so that a view
    // moved by a few pixels asks for no sliver and the split line or the
    // window's edge cuts a tile within this much of what shows.
    static constexpr int Grid = 64;
    // A piece is at most this many picture pixels wide: the pieces of a
    // view far out, whose tiles are thousands of picture pixels square,
    // share the workers evenly; its filter's margin is a few per cent of it.
    static constexpr int MostColumns = 1024;

    TileKey key;
    QRect area;  // within TileArea
};

// The pieces that make the display pixels `missing` of the tile `key`
// (within its area): on the grid, cut every MostColumns picture columns,
// the same pieces whenever the same pixels are missing.
std::vector<TilePiece> PiecesOf(const PictureShape& shape, const TileKey& key, const QRegion& missing);
