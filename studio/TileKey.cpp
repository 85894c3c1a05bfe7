// Tile keys, their areas and their pieces.
#include "studio/TileKey.h"

#include <algorithm>

#include "studio/LevelImage.h"

// Gives tile keys their hash, their pixel area and the pieces still to be made. PiecesOf widens
// the missing pixels to the grid, clips them to TileArea and cuts them into slices, all in display
// pixels of the key's level. The hash takes in the same fields that operator== compares, so a
// field added to one belongs in the other.
std::size_t TileKeyHash::operator()(const TileKey& key) const
{
    std::size_t hash = HashOf(key.settings);
    for (const int value : {static_cast<int>(key.side), key.level, key.column, key.row})
        hash = hash * 1000003 ^ static_cast<std::size_t>(value);
    return hash;
}

QRect TileArea(const PictureShape& shape, const TileKey& key)
{
    const QRect tile(key.column * TileKey::TileSize, key.row * TileKey::TileSize, TileKey::TileSize, TileKey::TileSize);
    return tile.intersected(QRect(QPoint(0, 0), LevelSize(shape, key.level)));
}

std::vector<TilePiece> PiecesOf(const PictureShape& shape, const TileKey& key, const QRegion& missing)
{
    // In display pixels of the level: the grid, and the width of a slice.
    const int grid = std::max(1, TilePiece::Grid >> key.level);
    // At level 0 a slice of 1024 spans the whole 256 pixel tile; at level 3 the grid is 8 and the
    // slice 128, so a full tile gives two slices.
    const int slice = std::max(grid, TilePiece::MostColumns >> key.level);
    const QRect tile = TileArea(shape, key);
    const auto down = [](int v, int step) { return v / step * step; };
    QRegion snapped;
    for (const QRect& rect : missing) {
        const QPoint from(down(rect.left(), grid), down(rect.top(), grid));
        // QRect's right and bottom are inclusive: with a grid of 64, missing columns 10 to 69 give
        // 0 and an exclusive end of 128, which the next line turns back into 127.
        const QPoint to(down(rect.right() + grid, grid), down(rect.bottom() + grid, grid));
        snapped += QRect(from, to - QPoint(1, 1)).intersected(tile);
    }
    std::vector<TilePiece> pieces;
    for (int left = down(tile.left(), slice); left <= tile.right(); left += slice)
        for (const QRect& rect : snapped.intersected(QRect(left, tile.top(), slice, tile.height())))
            pieces.push_back({key, rect});
    return pieces;
}
