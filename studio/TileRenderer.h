// Makes the preview's tiles on worker threads: a tile of the scan from the
// picture's rows, a filtered tile through a RegionFilter over the tile's
// picture area, exact as the saved file, then its level's box means. The
// window says which tiles it wants, most urgent first; tiles under way that
// it no longer wants are stopped, the rest of the old wishes dropped.
#pragma once

#include <QImage>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "filter/ScreenEstimate.h"
#include "studio/Picture.h"
#include "studio/TileKey.h"

class RegionFilter;

// The tile key's pixels; nothing when stop said to stop first. A filtered
// tile needs a RegionFilter made for its settings.
std::optional<QImage> RenderTile(const Picture& picture, const TileKey& key, RegionFilter* filter,
                                 const std::function<bool()>& stop = {});

class TileRenderer {
public:
    // Called on a worker thread with each finished tile and the generation
    // of the picture it belongs to (see SetPicture).
    using Delivery = std::function<void(int generation, const TileKey& key, const QImage& image)>;

    TileRenderer(int threads, Delivery deliver);
    ~TileRenderer();
    TileRenderer(const TileRenderer&) = delete;
    TileRenderer& operator=(const TileRenderer&) = delete;

    // The picture to draw from (none: null) with its measured screen; stops
    // the tiles under way and waits for them. Returns the new generation.
    int SetPicture(std::shared_ptr<const Picture> picture, const ScreenEstimate& estimate);

    // The tiles wanted now, most urgent first.
    void Want(const std::vector<TileKey>& keys);

    // Whether tiles are being made or wait to be.
    bool Busy() const;

private:
    struct Running {
        TileKey key;
        std::shared_ptr<std::atomic<bool>> stop;
    };
    void Work(std::size_t worker);

    Delivery deliver_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<TileKey> queue_;
    std::vector<std::optional<Running>> running_;  // per worker
    std::shared_ptr<const Picture> picture_;
    ScreenEstimate estimate_;
    int generation_ = 0;
    bool quit_ = false;
    std::vector<std::thread> threads_;
};
