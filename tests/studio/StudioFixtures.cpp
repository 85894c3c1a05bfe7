// Test pictures.
#include "tests/studio/StudioFixtures.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <random>

#include "job/Batch.h"
#include "tests/support/TempDir.h"

std::shared_ptr<Picture> PictureOf(const TestImage& image)
{
    const PictureShape shape{image.width, static_cast<std::int32_t>(image.rows()), 3, 1, image.height > 0};
    return PictureOf(shape, image.pixels);
}

std::shared_ptr<Picture> PictureOf(const PictureShape& shape, const std::vector<std::uint8_t>& samples)
{
    auto picture = std::make_shared<Picture>(shape, PictureSource{"memory", "bmp", 0});
    for (std::int64_t y = 0; y < shape.height; ++y)
        std::memcpy(picture->MutableRow(y), samples.data() + y * shape.RowBytes(), shape.RowBytes());
    picture->Publish(shape.height);
    return picture;
}

TestImage HalftoneImage(std::int32_t width, std::int32_t height, double period, double angle, std::uint32_t seed)
{
    TestImage image{width, height, {}};
    image.pixels.resize(3 * static_cast<std::size_t>(width) * image.rows());
    std::mt19937 random(seed);
    const double turn = angle * 3.14159265358979 / 180;
    const double c = std::cos(turn), s = std::sin(turn);
    for (std::int64_t y = 0; y < image.rows(); ++y)
        for (std::int64_t x = 0; x < width; ++x) {
            const double u = (c * x + s * y) / period, v = (-s * x + c * y) / period;
            const double tone = 0.25 + 0.6 * x / std::max(1, width - 1);  // ink coverage
            const double du = u - std::floor(u) - 0.5, dv = v - std::floor(v) - 0.5;
            const bool ink = du * du + dv * dv < tone / 3.14159265358979;
            int level = ink ? 40 : 235;
            if (y % 50 >= 20 && y % 50 < 24)
                level = 10;  // a dark bar across: an edge the filters keep
            for (int ch = 0; ch < 3; ++ch) {
                const int noisy = level + static_cast<int>(random() % 13) - 6 + 12 * ch;
                image.at(y, x, ch) = static_cast<std::uint8_t>(std::clamp(noisy, 0, 255));
            }
        }
    return image;
}

TestImage JobOutput(const TestImage& image, const FilterSettings& settings)
{
    TempDir dir;
    const std::string input = dir / "in.bmp";
    const std::string output = dir / "out.bmp";
    WriteFileBytes(input, EncodeBmp(image));
    BatchOptions options;
    options.settings = settings;
    class Quiet : public BatchObserver {
    public:
        void Finished(const ItemReport& report) override
        {
            for (const std::string& message : report.messages)
                ADD_FAILURE() << message;
        }
    } observer;
    const BatchSummary summary = RunBatch({{input, output}}, options, observer);
    EXPECT_EQ(summary.written, 1u);
    return DecodeBmp(ReadFileBytes(output));
}
