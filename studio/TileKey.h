// A tile of the preview: one side (the scan, or the scan filtered with some
// settings), at one level, TileSize display pixels square on that level's
// grid (smaller at the picture's right and bottom edge).
#pragma once

#include <QRect>
#include <cstddef>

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
