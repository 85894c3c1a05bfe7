// The tile workers.
#include "studio/TileRenderer.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "studio/LevelImage.h"
#include "studio/RegionFilter.h"

namespace {

// Rows of the scan taken between two looks at the stop flag.
constexpr int RowsBetweenStops = 64;

}  // namespace

std::optional<QImage> RenderTile(const Picture& picture, const TileKey& key, RegionFilter* filter,
                                 const std::function<bool()>& stop)
{
    const PictureShape& shape = picture.Shape();
    LevelImage image(shape, key.level, TileArea(shape, key));
    const QRect area = image.PictureArea();
    RegionRect rect;
    rect.x = area.x();
    rect.width = area.width();
    rect.height = area.height();
    rect.y = shape.bottomUp ? shape.height - (area.y() + area.height()) : area.y();
    if (key.side == Side::After) {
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

TileRenderer::TileRenderer(int threads, Delivery deliver) : deliver_(std::move(deliver))
{
    threads = std::max(1, threads);
    running_.resize(static_cast<std::size_t>(threads));
    for (int k = 0; k < threads; ++k)
        threads_.emplace_back([this, k] { Work(static_cast<std::size_t>(k)); });
}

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

int TileRenderer::SetPicture(std::shared_ptr<const Picture> picture, const ScreenEstimate& estimate)
{
    std::unique_lock lock(mutex_);
    queue_.clear();
    for (auto& running : running_)
        if (running)
            running->stop->store(true);
    idle_.wait(lock, [this] {
        return std::none_of(running_.begin(), running_.end(), [](const auto& r) { return r.has_value(); });
    });
    picture_ = std::move(picture);
    estimate_ = estimate;
    ++generation_;
    wake_.notify_all();
    return generation_;
}

void TileRenderer::Want(const std::vector<TileKey>& keys)
{
    {
        std::lock_guard lock(mutex_);
        queue_.clear();
        for (const TileKey& key : keys) {
            const bool underWay = std::any_of(running_.begin(), running_.end(),
                                              [&](const auto& running) { return running && running->key == key; });
            if (!underWay)
                queue_.push_back(key);
        }
        for (auto& running : running_)
            if (running && std::find(keys.begin(), keys.end(), running->key) == keys.end())
                running->stop->store(true);
    }
    wake_.notify_all();
}

bool TileRenderer::Busy() const
{
    std::lock_guard lock(mutex_);
    return !queue_.empty() ||
           std::any_of(running_.begin(), running_.end(), [](const auto& running) { return running.has_value(); });
}

void TileRenderer::Work(std::size_t worker)
{
    // The worker's filter, kept while the picture and settings stay, with
    // the picture it reads.
    std::unique_ptr<RegionFilter> filter;
    std::shared_ptr<const Picture> filterPicture;
    int filterGeneration = -1;
    StudioSettings filterSettings;
    for (;;) {
        TileKey key;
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
            if (filter && filterGeneration != generation_) {
                filter.reset();
                filterPicture.reset();
                continue;
            }
            key = queue_.front();
            queue_.pop_front();
            stop = std::make_shared<std::atomic<bool>>(false);
            running_[worker] = Running{key, stop};
            picture = picture_;
            estimate = estimate_;
            generation = generation_;
        }
        std::optional<QImage> image;
        try {
            if (key.side == Side::After && (!filter || !(filterSettings == key.settings))) {
                filter.reset();
                filter = std::make_unique<RegionFilter>(*picture, ResolveChoice(key.settings, estimate));
                filterPicture = picture;
                filterGeneration = generation;
                filterSettings = key.settings;
            }
            image = RenderTile(*picture, key, filter.get(), [&stop] { return stop->load(); });
        } catch (const std::exception& error) {
            // A tile the settings cannot make (the window does not ask for
            // one) stays missing.
            std::fprintf(stderr, "tessaro-studio: tile not made: %s\n", error.what());
        }
        {
            std::lock_guard lock(mutex_);
            // Delivered while still under way, so that SetPicture waits for it.
            if (image && !stop->load())
                deliver_(generation, key, *image);
            running_[worker].reset();
        }
        idle_.notify_all();
    }
}
