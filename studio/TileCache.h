// Finished tiles kept for the window to draw, by key, each as far as its
// pieces came, the least recently used dropped first once they take more
// than a budget of bytes. Lives on the window's thread.
#pragma once

#include <QImage>
#include <QRegion>
#include <cstddef>
#include <list>
#include <unordered_map>

#include "studio/TileKey.h"

class TileCache {
public:
    struct Tile {
        QImage image;  // the tile's whole area
        QRegion made;  // the display pixels of the level its pieces gave
        QRect area;    // TileArea
    };

    explicit TileCache(std::size_t budgetBytes) : budget_(budgetBytes) {}

    // The tile, marked as just used; null when not kept.
    const Tile* Find(const TileKey& key);
    // A piece's pixels (piece.area's size), into its tile, whose area is tileArea.
    void Insert(const TilePiece& piece, const QRect& tileArea, const QImage& image);
    void Clear();

    std::size_t Bytes() const { return bytes_; }
    std::size_t Count() const { return entries_.size(); }

private:
    struct Entry {
        Tile tile;
        std::list<TileKey>::iterator use;
    };

    std::size_t budget_;
    std::size_t bytes_ = 0;
    std::list<TileKey> uses_;  // most recent first
    std::unordered_map<TileKey, Entry, TileKeyHash> entries_;
};
