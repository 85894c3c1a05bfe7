// Test pictures.
#include "tests/studio/StudioFixtures.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <random>

#include <fcntl.h>
#include <unistd.h>

#include "formats/ImageWriter.h"
#include "job/Batch.h"
#include "tests/support/TempDir.h"

// Builds pictures whose samples are known in advance, in memory or as files, and the output
// expected for them. PictureOf turns samples into a finished picture, HalftoneImage draws
// repeatable content from a seed, and MakeScanFile writes such content to disk while keeping the
// samples a reader must return. JobOutput sends an image through the batch engine by way of
// temporary files. Samples stay in stored row order throughout, and the last field of the shape
// tells whether that order is bottom-up.
std::shared_ptr<Picture> PictureOf(const TestImage& image)
{
    // A BMP with a positive height is stored bottom-up, so the sign becomes the flag and the row
    // count goes in without it.
    const PictureShape shape{image.width, static_cast<std::int32_t>(image.rows()), 3, 1, image.height > 0};
    return PictureOf(shape, image.pixels);
}

// samples must hold height times RowBytes bytes with no padding between rows. Rows are copied one
// at a time to wherever the picture keeps them.
std::shared_ptr<Picture> PictureOf(const PictureShape& shape, const std::vector<std::uint8_t>& samples)
{
    auto picture = std::make_shared<Picture>(shape, PictureSource{"memory", "bmp", 0});
    for (std::int64_t y = 0; y < shape.height; ++y)
        std::memcpy(picture->MutableRow(y), samples.data() + y * shape.RowBytes(), shape.RowBytes());
    // Rows are published after all of them are copied, so none is announced as ready before it has
    // its content.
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
            // Turns the pixel into the screen's own axes, where one dot cell is 1 wide. With
            // period 5 and angle 0, x = 7 gives u = 1.4.
            const double u = (c * x + s * y) / period, v = (-s * x + c * y) / period;
            // Runs from 0.25 at the left edge to 0.85 at the right; max keeps a picture one pixel
            // wide from dividing by zero.
            const double tone = 0.25 + 0.6 * x / std::max(1, width - 1);  // ink coverage
            // The distance from the middle of the cell, from -0.5 up to 0.5: u = 1.4 gives -0.1.
            const double du = u - std::floor(u) - 0.5, dv = v - std::floor(v) - 0.5;
            // A circle whose squared radius is tone over pi has the area tone in a cell of area 1.
            // At tone 0.25 the radius is about 0.28; at 0.85 it is about 0.52, so neighbouring
            // dots touch.
            const bool ink = du * du + dv * dv < tone / 3.14159265358979;
            int level = ink ? 40 : 235;
            if (y % 50 >= 20 && y % 50 < 24)
                level = 10;  // a dark bar across: an edge the filters keep
            for (int ch = 0; ch < 3; ++ch) {
                // Noise of -6 to 6 plus 0, 12 or 24 by channel keeps the picture from being plain
                // grey. The brightest case, 235 + 6 + 24 = 265, is why the value is clamped.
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
            // Messages become test failures, so a job that writes its file but complains does not
            // pass unnoticed.
            for (const std::string& message : report.messages)
                ADD_FAILURE() << message;
        }
    } observer;
    const BatchSummary summary = RunBatch({{input, output}}, options, observer);
    EXPECT_EQ(summary.written, 1u);
    return DecodeBmp(ReadFileBytes(output));
}

// The ASSERT macros return from the function they stand in, which has to be void for that; callers
// go on after a failure.
void WriteFormatFile(const std::string& path, formats::FileFormat format, const formats::ImageInfo& info,
                     const std::vector<std::uint8_t>& rows)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path;
    formats::CreatedWriter created = formats::CreateImageWriter(format, fd, path, info);
    ASSERT_TRUE(created.writer) << created.error.message;
    EXPECT_TRUE(created.writer->WriteRows(rows.data(), info.height)) << created.writer->Error().message;
    // Finish comes before the descriptor is closed, since the writer works on that same
    // descriptor.
    EXPECT_TRUE(created.writer->Finish()) << created.writer->Error().message;
    ::close(fd);
}

ScanFile MakeScanFile(const std::string& folder, const std::string& kind, std::int32_t width, std::int32_t height)
{
    const auto has = [&kind](const char* word) { return kind.find(word) != std::string::npos; };
    ScanFile made;
    if (kind.starts_with("bmp")) {
        const bool topDown = has("top-down");
        // The sign of the height picks the row order in the file; the samples need no reordering,
        // as the picture keeps BMP rows as stored.
        const TestImage stored = HalftoneImage(width, topDown ? -height : height, 5, 15, 1);
        made.path = folder + "/scan.bmp";
        WriteFileBytes(made.path, EncodeBmp(stored));
        made.shape = {width, height, 3, 1, !topDown};
        made.samples = stored.pixels;
        return made;
    }
    const TestImage image = HalftoneImage(width, height, 5, 15, 1);
    const bool grey = has("grey");
    const bool wide = has("16");
    formats::ImageInfo info;
    info.width = static_cast<std::uint32_t>(width);
    info.height = static_cast<std::uint32_t>(height);
    info.channels = grey ? 1 : 3;
    info.bitsPerSample = info.sourceBitsPerSample = wide ? 16 : 8;
    made.shape = {width, height, grey ? 1 : 3, wide ? 2 : 1, false};
    std::vector<std::uint8_t> native(made.shape.Bytes());
    made.samples.resize(made.shape.Bytes());
    const std::size_t pixels = static_cast<std::size_t>(width) * height;
    for (std::size_t p = 0; p < pixels; ++p)
        for (int c = 0; c < made.shape.channels; ++c) {
            // Native R,G,B; the picture holds B,G,R.
            const int bgr = grey ? 1 : 2 - c;
            // Multiplying by 257 spreads 8 bits over 16, and the added part gives low bits of
            // their own. Sample 40 at p = 3, c = 1 becomes 10280 + 22 = 10302, so a reader that
            // kept 8 bits would be noticed.
            const auto value = static_cast<std::uint16_t>(image.pixels[3 * p + bgr] * (wide ? 257 : 1) +
                                                          (wide ? (p * 7 + c) % 200 : 0));
            const std::size_t from = p * made.shape.channels + c;
            // Mirrors the channel within the pixel: for p = 2 in colour, red goes from index 6 in
            // the file's order to index 8 in the picture's.
            const std::size_t to = p * made.shape.channels + (grey ? 0 : 2 - c);
            if (wide) {
                std::memcpy(native.data() + 2 * from, &value, 2);
                std::memcpy(made.samples.data() + 2 * to, &value, 2);
            } else {
                native[from] = made.samples[to] = static_cast<std::uint8_t>(value);
            }
        }
    const bool png = kind.starts_with("png");
    made.path = folder + (png ? "/scan.png" : "/scan.tif");
    // A kind that starts with neither bmp nor png is written as TIFF.
    info.format = png ? formats::FileFormat::Png : formats::FileFormat::Tiff;
    WriteFormatFile(made.path, info.format, info, native);
    return made;
}
