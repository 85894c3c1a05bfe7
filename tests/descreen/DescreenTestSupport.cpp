/*
 * Runs the sample generator into memory instead of files. MakePage hands GenerateSample two sinks,
 * one for the original and one for the scan; each copies the rows it is given, and only once the
 * generator returns are they joined into pictures.
 */
#include "tests/descreen/DescreenTestSupport.h"

#include <algorithm>

#include "tools/sample/Scene.h"

namespace {

// Keeps the rows as they come, bottom row first, and turns them over.
class PictureSink final : public RowSink {
public:
    explicit PictureSink(int width) : width_(width) {}
    void Put(std::span<const std::uint8_t> bgr) override { rows_.emplace_back(bgr.begin(), bgr.end()); }
    RgbImage Picture() const
    {
        // The height is the number of rows received, so no rows give an empty picture.
        RgbImage image{width_, static_cast<int>(rows_.size()), {}};
        for (auto row = rows_.rbegin(); row != rows_.rend(); ++row)
            image.samples.insert(image.samples.end(), row->begin(), row->end());
        return image;
    }

private:
    int width_;
    std::vector<std::vector<std::uint8_t>> rows_;
};

}  // namespace

GeneratedPage MakePage(const SampleSettings& settings, bool solidInk)
{
    PictureSink original(settings.raster.width), scan(settings.raster.width);
    GenerateSample(settings, Scene(settings.raster, settings.seed, solidInk), &original, scan);
    return {original.Picture(), scan.Picture()};
}
