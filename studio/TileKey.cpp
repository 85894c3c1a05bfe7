// Tile keys and their areas.
#include "studio/TileKey.h"

#include "studio/LevelImage.h"

// Hashes the same fields that operator== compares, and works out which of a level's pixels a tile
// covers.
std::size_t TileKeyHash::operator()(const TileKey& key) const
{
    std::size_t hash = HashOf(key.settings);
    for (const int value : {static_cast<int>(key.side), key.level, key.column, key.row})
        hash = hash * 1000003 ^ static_cast<std::size_t>(value);
    return hash;
}

QRect TileArea(const PictureShape& shape, const TileKey& key)
{
    // On a level 600 wide, column 2 starts at 512 and is cut to 88.
    const QRect tile(key.column * TileKey::TileSize, key.row * TileKey::TileSize, TileKey::TileSize, TileKey::TileSize);
    return tile.intersected(QRect(QPoint(0, 0), LevelSize(shape, key.level)));
}
