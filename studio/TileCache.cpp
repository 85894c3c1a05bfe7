// The tile cache.
#include "studio/TileCache.h"

#include <cstring>

// Builds tiles out of rendered pieces and holds them within a byte budget. The map owns the tiles
// and the list keeps their order of use, one node per tile, so both must change together. Splicing
// a node to the front leaves the iterator stored in its entry valid.
const TileCache::Tile* TileCache::Find(const TileKey& key)
{
    const auto found = entries_.find(key);
    if (found == entries_.end())
        return nullptr;
    uses_.splice(uses_.begin(), uses_, found->second.use);
    return &found->second.tile;
}

void TileCache::Insert(const TilePiece& piece, const QRect& tileArea, const QImage& image)
{
    auto found = entries_.find(piece.key);
    if (found == entries_.end()) {
        uses_.push_front(piece.key);
        // A new image starts with undefined pixels; only those in made may be drawn.
        found =
            entries_
                .emplace(piece.key, Entry{{QImage(tileArea.size(), QImage::Format_RGB32), {}, tileArea}, uses_.begin()})
                .first;
        bytes_ += static_cast<std::size_t>(found->second.tile.image.sizeInBytes());
    } else {
        uses_.splice(uses_.begin(), uses_, found->second.use);
    }
    Tile& tile = found->second.tile;
    // Both areas are in level coordinates: a piece at x 576 in a tile starting at 512 lands in
    // image column 64.
    const QPoint at = piece.area.topLeft() - tileArea.topLeft();
    const std::size_t rowBytes = 4 * static_cast<std::size_t>(piece.area.width());
    for (int y = 0; y < piece.area.height(); ++y)
        std::memcpy(tile.image.scanLine(at.y() + y) + 4 * at.x(), image.constScanLine(y), rowBytes);
    tile.made += piece.area;
    // The tile just written is at the front, so stopping at one entry keeps it even when it alone
    // exceeds the budget. Pointers that Find gave for dropped tiles end here.
    while (bytes_ > budget_ && uses_.size() > 1) {
        const auto oldest = entries_.find(uses_.back());
        bytes_ -= static_cast<std::size_t>(oldest->second.tile.image.sizeInBytes());
        entries_.erase(oldest);
        uses_.pop_back();
    }
}

void TileCache::Clear()
{
    entries_.clear();
    uses_.clear();
    bytes_ = 0;
}
