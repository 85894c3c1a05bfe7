// The tile cache.
#include "studio/TileCache.h"

// Keeps finished tiles in a map and their keys in a list ordered by last use. Find moves a key to
// the front, and Insert drops tiles from the back. A pointer from Find therefore holds only until
// the next Insert or Clear.
const QImage* TileCache::Find(const TileKey& key)
{
    const auto found = entries_.find(key);
    if (found == entries_.end())
        return nullptr;
    uses_.splice(uses_.begin(), uses_, found->second.use);
    return &found->second.image;
}

void TileCache::Insert(const TileKey& key, QImage image)
{
    const auto found = entries_.find(key);
    if (found != entries_.end()) {
        bytes_ -= static_cast<std::size_t>(found->second.image.sizeInBytes());
        uses_.erase(found->second.use);
        entries_.erase(found);
    }
    bytes_ += static_cast<std::size_t>(image.sizeInBytes());
    uses_.push_front(key);
    entries_.emplace(key, Entry{std::move(image), uses_.begin()});
    // The newest tile stays even if it alone exceeds the budget.
    while (bytes_ > budget_ && uses_.size() > 1) {
        const auto oldest = entries_.find(uses_.back());
        bytes_ -= static_cast<std::size_t>(oldest->second.image.sizeInBytes());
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
