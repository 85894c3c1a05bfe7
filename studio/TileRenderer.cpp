// The piece workers.
#include "studio/TileRenderer.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include "studio/LevelImage.h"
#include "studio/RegionFilter.h"

namespace {

// Rows of the scan taken between two looks at the stop flag.
constexpr int RowsBetweenStops = 64;

}  // namespace

// Makes a piece's pixels by feeding stored rows to a LevelImage, either straight from the picture
// or through the filter. The filter must be non-null for the After side and is not touched for
// Before. Returns nullopt when stop ended the work early, so a partial image never gets out.
std::optional<QImage> RenderPiece(const Picture& picture, const TilePiece& piece, RegionFilter* filter,
                                  const std::function<bool()>& stop)
{
    const PictureShape& shape = picture.Shape();
    LevelImage image(shape, piece.key.level, piece.area);
    const QRect area = image.PictureArea();
    RegionRect rect;
    rect.x = area.x();
    rect.width = area.width();
    rect.height = area.height();
    // The area counts rows from the top, the rectangle in stored rows. In a bottom-up picture 1000
    // rows high, an area of 50 rows from row 100 starts at stored row 850.
    rect.y = shape.bottomUp ? shape.height - (area.y() + area.height()) : area.y();
    if (piece.key.side == Side::After) {
        const bool done = filter->Run(
            rect,
            [&](std::int64_t first, int rows, const std::uint8_t* data, std::size_t stride) {
                for (int i = 0; i < rows; ++i)
                    image.AddRow(first + i, rect.x, data + i * stride, rect.width);
            },
            stop);
        if (!done)
            return std::nullopt;
        return image.Finish();
    }
    for (std::int64_t y = rect.y; y < rect.y + rect.height; ++y) {
        if ((y - rect.y) % RowsBetweenStops == 0 && stop && stop())
            return std::nullopt;
        image.AddRow(y, rect.x, picture.Row(y) + rect.x * shape.PixelBytes(), rect.width);
    }
    return image.Finish();
}

TileRenderer::TileRenderer(int threads, std::function<void()> finished) : finished_(std::move(finished))
{
    threads = std::max(1, threads);
    // Sized before the first thread starts and not resized afterwards, since each worker uses its
    // own slot by index.
    running_.resize(static_cast<std::size_t>(threads));
    for (int k = 0; k < threads; ++k)
        threads_.emplace_back([this, k] { Work(static_cast<std::size_t>(k)); });
}

// Drops queued work and stops what is under way. The lock is released before joining because
// workers need it to clear their slots. A piece delivered just before can still call finished_
// until the join returns, so that callback must not wait for this thread.
TileRenderer::~TileRenderer()
{
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
        queue_.clear();
        for (auto& running : running_)
            if (running)
                running->stop->store(true);
    }
    wake_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
}

// Blocks until no piece is under way, so no tile of the old picture can turn up among the finished
// ones afterwards. The new generation makes workers drop filters built on the old picture.
void TileRenderer::SetPicture(std::shared_ptr<const Picture> picture, const ScreenEstimate& estimate)
{
    std::unique_lock lock(mutex_);
    queue_.clear();
    for (auto& running : running_)
        if (running)
            running->stop->store(true);
    // The wait releases the mutex, which lets workers record that they have ended and clear their
    // slots.
    idle_.wait(lock, [this] {
        return std::none_of(running_.begin(), running_.end(), [](const auto& r) { return r.has_value(); });
    });
    done_.clear();
    picture_ = std::move(picture);
    estimate_ = estimate;
    ++generation_;
    wake_.notify_all();
}

// Replaces the whole queue with the given pieces, which are taken in the order given. Pieces
// already handed out by TakeFinished are not remembered here, so the caller must leave out what it
// has received.
void TileRenderer::Want(const std::vector<TilePiece>& pieces)
{
    {
        std::lock_guard lock(mutex_);
        queue_.clear();
        // A piece under way goes on while the view still needs any of it
        // (a view moved by a few pixels asks for pieces of other shapes).
        const auto wanted = [&](const TilePiece& piece) {
            return std::any_of(pieces.begin(), pieces.end(), [&](const TilePiece& other) {
                return other.key == piece.key && other.area.intersects(piece.area);
            });
        };
        for (auto& running : running_)
            if (running && !wanted(running->piece))
                running->stop->store(true);
        // Of the rest only what no piece under way or finished makes.
        for (const TilePiece& piece : pieces) {
            // If columns 0 to 255 are wanted and a running piece covers 0 to 127, only 128 to 255
            // are queued. A piece told to stop covers nothing, as its result will be thrown away.
            QRegion left(piece.area);
            for (const auto& running : running_)
                if (running && !running->stop->load() && running->piece.key == piece.key)
                    left -= running->piece.area;
            for (const Finished& finished : done_)
                if (finished.piece.key == piece.key)
                    left -= finished.piece.area;
            for (const QRect& area : left)
                queue_.push_back({piece.key, area});
        }
    }
    wake_.notify_all();
}

// Hands each finished piece over once and leaves the list empty.
std::vector<TileRenderer::Finished> TileRenderer::TakeFinished()
{
    std::lock_guard lock(mutex_);
    return std::exchange(done_, {});
}

// True does not mean that all results were taken: done_ may still hold some, and a worker may not
// have called finished_ yet. Pieces queued while there is no picture keep this false.
bool TileRenderer::Idle()
{
    std::lock_guard lock(mutex_);
    return queue_.empty() &&
           std::none_of(running_.begin(), running_.end(), [](const auto& running) { return running.has_value(); });
}

void TileRenderer::Work(std::size_t worker)
{
    // The worker's filter, kept while the picture and settings stay, with
    // the picture it reads.
    std::unique_ptr<RegionFilter> filter;
    // RegionFilter holds only a reference to its picture, so this pointer keeps the picture alive
    // between pieces.
    std::shared_ptr<const Picture> filterPicture;
    int filterGeneration = -1;
    StudioSettings filterSettings;
    for (;;) {
        TilePiece piece;
        std::shared_ptr<std::atomic<bool>> stop;
        std::shared_ptr<const Picture> picture;
        ScreenEstimate estimate;
        int generation = 0;
        {
            std::unique_lock lock(mutex_);
            // Woken too when the picture changes, to let go of the old one.
            wake_.wait(lock, [&] {
                return quit_ || (!queue_.empty() && picture_) || (filter && filterGeneration != generation_);
            });
            if (quit_)
                return;
            // Goes back to waiting without taking a piece, so any filter that gets past here
            // belongs to the current picture and only its settings need comparing below.
            if (filter && filterGeneration != generation_) {
                filter.reset();
                filterPicture.reset();
                continue;
            }
            piece = queue_.front();
            queue_.pop_front();
            stop = std::make_shared<std::atomic<bool>>(false);
            // Set under the same lock as the pop, so that Want, SetPicture and Idle see the piece
            // either queued or under way, with no gap between.
            running_[worker] = Running{piece, stop};
            picture = picture_;
            estimate = estimate_;
            generation = generation_;
        }
        std::optional<QImage> image;
        // An exception leaving the thread function would end the program. A piece that fails is
        // neither finished nor under way afterwards, so a later Want can queue it again.
        try {
            const TileKey& key = piece.key;
            if (key.side == Side::After && (!filter || !(filterSettings == key.settings))) {
                // Frees the old filter before building the next one. If building throws, the
                // filter stays null and the next After piece tries again.
                filter.reset();
                filter = std::make_unique<RegionFilter>(*picture, ResolveChoice(key.settings, estimate));
                filterPicture = picture;
                filterGeneration = generation;
                filterSettings = key.settings;
            }
            image = RenderPiece(*picture, piece, filter.get(), [&stop] { return stop->load(); });
        } catch (const std::exception& error) {
            // A piece the settings cannot make (the window does not ask for
            // one) stays missing.
            std::fprintf(stderr, "tessaro-studio: tile not made: %s\n", error.what());
        }
        bool delivered = false;
        {
            std::lock_guard lock(mutex_);
            // Finished as it stops being under way, so that Want finds it
            // one or the other; a stopped one may be of an old picture.
            if (image && !stop->load()) {
                done_.push_back({piece, std::move(*image)});
                delivered = true;
            }
            running_[worker].reset();
        }
        idle_.notify_all();
        // Called on the worker's thread with the mutex released, so the callback may itself call
        // TakeFinished or Want without a deadlock.
        if (delivered)
            finished_();
    }
}
