// Finished tiles kept for the window to draw, by key, the least recently
// used dropped first once they take more than a budget of bytes. Lives on
// the window's thread.
#pragma once

#include <QImage>
#include <cstddef>
#include <list>
#include <unordered_map>

#include "studio/TileKey.h"

class TileCache {
public:
    explicit TileCache(std::size_t budgetBytes) : budget_(budgetBytes) {}

    // The tile, marked as just used; null when not kept.
    const QImage* Find(const TileKey& key);
    void Insert(const TileKey& key, QImage image);
    void Clear();

    std::size_t Bytes() const { return bytes_; }
    std::size_t Count() const { return entries_.size(); }

private:
    struct Entry {
        QImage image;
        std::list<TileKey>::iterator use;
    };

    std::size_t budget_;
    std::size_t bytes_ = 0;
    std::list<TileKey> uses_;  // most recent first
    std::unordered_map<TileKey, Entry, TileKeyHash> entries_;
};
