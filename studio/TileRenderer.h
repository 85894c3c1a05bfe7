// Makes the preview's tiles in pieces on worker threads: a piece of the
// scan from the picture's rows, a filtered piece through a RegionFilter over
// the piece's picture area, exact as the saved file, then its level's box
// means. The window says which pieces it wants, most urgent first; pieces
// under way that it no longer wants are stopped, the rest of the old
// wishes dropped. Finished pieces wait for the window to take them, and
// are not made again meanwhile.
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

// The piece's pixels; nothing when stop said to stop first. A filtered
// piece needs a RegionFilter made for its settings.
std::optional<QImage> RenderPiece(const Picture& picture, const TilePiece& piece, RegionFilter* filter,
                                  const std::function<bool()>& stop = {});

class TileRenderer {
public:
    struct Finished {
        TilePiece piece;
        QImage image;
    };

    // finished is called on a worker thread when a piece has finished.
    TileRenderer(int threads, std::function<void()> finished);
    ~TileRenderer();
    TileRenderer(const TileRenderer&) = delete;
    TileRenderer& operator=(const TileRenderer&) = delete;

    // The picture to draw from (none: null) with its measured screen; stops
    // the pieces under way and waits for them, and drops the finished ones.
    void SetPicture(std::shared_ptr<const Picture> picture, const ScreenEstimate& estimate);

    // The pieces wanted now, most urgent first.
    void Want(const std::vector<TilePiece>& pieces);

    // The pieces finished since the last call.
    std::vector<Finished> TakeFinished();

    // Whether no piece is under way or waits to be.
    bool Idle();

private:
    struct Running {
        TilePiece piece;
        std::shared_ptr<std::atomic<bool>> stop;
    };
    void Work(std::size_t worker);

    std::function<void()> finished_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<TilePiece> queue_;
    std::vector<std::optional<Running>> running_;  // per worker
    std::vector<Finished> done_;                   // not taken yet
    std::shared_ptr<const Picture> picture_;
    ScreenEstimate estimate_;
    int generation_ = 0;  // of the picture, for the workers to let go of the old one
    bool quit_ = false;
    std::vector<std::thread> threads_;
};
