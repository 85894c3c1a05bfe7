// RegionFilter against the whole picture: the classic filter's rectangles
// against the image job's output file, the measured descreen's against a
// run over the whole picture at once, at corners, edges, strip boundaries,
// tiny, large and odd rectangles.
#include <gtest/gtest.h>
#include <random>
#include <stdexcept>

#include "filter/MeasuredFilter.h"
#include "studio/PictureLoader.h"
#include "studio/RegionFilter.h"
#include "tests/studio/StudioFixtures.h"

namespace {

// Rectangles that catch what a region could get wrong: the corners, the
// rows around strip boundaries (a strip writes rows 64k - 2 .. 64k + 61),
// the columns near the edges and the crop's margin, and random ones.
std::vector<RegionRect> RectanglesOf(std::int32_t width, std::int64_t height, std::uint32_t seed)
{
    // The whole picture comes first, so a difference that does not depend on the cut is reported
    // with the simplest rectangle.
    std::vector<RegionRect> rects{{0, 0, width, height}};
    // The corner is clamped before the size, because the room left depends on it. In a picture 5
    // columns wide, x = w - 10 = -5 becomes 0 and a width of 3 stays 3. Each result has at least
    // one pixel and lies inside the picture; tiny pictures just get some rectangles twice.
    const auto add = [&](std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h) {
        x = std::clamp<std::int64_t>(x, 0, width - 1);
        y = std::clamp<std::int64_t>(y, 0, height - 1);
        w = std::clamp<std::int64_t>(w, 1, width - x);
        h = std::clamp<std::int64_t>(h, 1, height - y);
        rects.push_back({static_cast<std::int32_t>(x), y, static_cast<std::int32_t>(w), h});
    };
    // The 64-bit copy gives both elements of lists such as {std::int64_t{0}, w - 1} one type,
    // which the loops need to deduce their list.
    const std::int64_t w = width;
    for (const std::int64_t y : {std::int64_t{0}, height - 1})
        for (const std::int64_t x : {std::int64_t{0}, w - 1})
            add(x, y, 1, 1);
    // Each rectangle is three rows high. The first strip writes rows 0 to 61 and the second 62 to
    // 125, so those starting at 60 and 61 cross the first boundary, and those at 124 + 1 and 126
    // lie on and after the second.
    for (const std::int64_t y : std::vector<std::int64_t>{0, 1, 2, 3, 60, 61, 62, 63, 64, 65, 66, 125, 126, 127, 128,
                                                          height - 3, height - 2, height - 1})
        add(width / 3, y, width / 3 + 1, 3);
    // Half the picture's height lets these narrow columns cross strip boundaries too, when the
    // picture is tall enough.
    for (const std::int64_t x : std::vector<std::int64_t>{0, 1, 2, 7, 8, 9, w - 10, w - 9, w - 8, w - 3, w - 1})
        add(x, height / 4, 3, height / 2);
    std::mt19937 random(seed);
    for (int k = 0; k < 60; ++k) {
        const std::int64_t x = random() % width, y = random() % height;
        // The width asked for is odd: for 97 columns it is 1 + 2 * (0 to 48), so 1 to 97. Clamping
        // then cuts it at the right edge, which can make it even.
        add(x, y, 1 + 2 * (random() % (width / 2 + 1)), 1 + random() % height);
    }
    return rects;
}

// The first sample where region (rect.width pixels a row) differs from
// whole (width pixels a row), or nothing.
::testing::AssertionResult SameRegion(const std::uint8_t* whole, std::int32_t width, std::size_t pixelBytes,
                                      const RegionRect& rect, const std::vector<std::uint8_t>& region)
{
    // The region is expected as rect.height rows packed without padding, each rect.width pixels
    // long.
    const std::size_t rowBytes = rect.width * pixelBytes;
    for (std::int64_t y = 0; y < rect.height; ++y)
        for (std::size_t i = 0; i < rowBytes; ++i) {
            // Rows count in stored order, so rect.y is a row of the file and not of the picture as
            // seen. In a picture 10 pixels wide with 3 bytes each, a rectangle at (2, 1) starts at
            // byte (1 * 10 + 2) * 3 = 36.
            const std::uint8_t expected = whole[((rect.y + y) * width + rect.x) * pixelBytes + i];
            const std::uint8_t got = region[y * rowBytes + i];
            if (expected != got)
                return ::testing::AssertionFailure()
                       << "rectangle " << rect.x << "," << rect.y << " " << rect.width << "x" << rect.height
                       << ": stored row " << rect.y + y << ", column " << rect.x + i / pixelBytes << ", byte "
                       << i % pixelBytes << ": " << int(got) << " instead of " << int(expected);
        }
    return ::testing::AssertionSuccess();
}

struct ClassicCase {
    // The name becomes part of the test's name, so it must be unique in its table and made of
    // letters, digits and underscores only.
    const char* name;
    std::int32_t width;
    std::int32_t height;  // as a BMP stores it: negative for top-down
    FilterSettings settings;
};

FilterSettings With(bool dpi300, bool turbo, FilterParameters parameters = DefaultFilterParams)
{
    return {parameters, dpi300, turbo};
}

// The sizes decide how many strips take part. With 197 rows the strips write 0 to 61, 62 to 125,
// 126 to 189 and 190 to 196, while a picture of 3 rows never leaves the first.
const ClassicCase ClassicCases[] = {
    {"defaults_bottomUp_203x197", 203, 197, With(false, false)},
    {"dpi300_topDown_131x128", 131, -128, With(true, false)},
    {"turbo_97x127", 97, 127, With(false, true, {150, 60, 4, 10})},
    {"both_300x130", 300, 130, With(true, true, {120, 100, 9, 3})},
    {"turbo_negativeExtent_64x200", 64, -200, With(false, true, {200, -90, 2, 20})},
    {"dpi300_narrow_5x64", 5, 64, With(true, false, {170, 80, 20, 30})},
    {"defaults_oneColumn_1x70", 1, 70, With(false, false)},
    {"dpi300_17x3", 17, 3, With(true, false)},
};

// GoogleTest finds this overload through the namespace of ClassicCase and prints the name in its
// messages; without it a failing case would appear as raw bytes.
void PrintTo(const ClassicCase& c, std::ostream* out)
{
    *out << c.name;
}

class ClassicRegionTest : public ::testing::TestWithParam<ClassicCase> {};

TEST_P(ClassicRegionTest, EqualsTheJobsOutput)
{
    const ClassicCase& c = GetParam();
    const TestImage image = HalftoneImage(c.width, c.height, 4.2, 15, 7);
    const TestImage saved = JobOutput(image, c.settings);
    // SameRegion indexes the saved pixels without a bounds check, so the sizes have to agree
    // before the loop.
    ASSERT_EQ(saved.pixels.size(), image.pixels.size());
    const auto picture = PictureOf(image);
    FilterChoice choice;
    choice.mode = FilterMode::Classic;
    choice.classic = c.settings;
    RegionFilter filter(*picture, choice);
    // The height in the case may be negative, so the rectangles are made from image.rows(). One
    // filter answers them all in turn, which also tests a small region requested after a large
    // one.
    for (const RegionRect& rect : RectanglesOf(c.width, image.rows(), 11))
        ASSERT_TRUE(SameRegion(saved.pixels.data(), c.width, 3, rect, filter.Filter(rect)));
}

INSTANTIATE_TEST_SUITE_P(Pictures, ClassicRegionTest, ::testing::ValuesIn(ClassicCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A grey picture goes through the classic filter as three equal channels
// and comes back as one of them.
TEST(ClassicRegion, GreyIsOneOfThreeEqualChannels)
{
    TestImage image = HalftoneImage(90, 150, 5, 30, 3);
    std::vector<std::uint8_t> grey(90 * 150);
    for (std::size_t i = 0; i < grey.size(); ++i)
        grey[i] = image.pixels[3 * i + 1];
    // The green values are copied over red and blue, so the colour picture given to the job holds
    // the grey one three times.
    for (std::size_t i = 0; i < grey.size(); ++i)
        image.pixels[3 * i] = image.pixels[3 * i + 2] = grey[i];
    const FilterSettings settings = With(true, false, {160, 90, 6, 7});
    TestImage saved = JobOutput(image, settings);
    // Packing in place works because the read position 3 * i is never behind the write position i.
    // After the resize one byte per pixel remains, 90 * 150 = 13500.
    for (std::size_t i = 0; i < grey.size(); ++i)
        saved.pixels[i] = saved.pixels[3 * i];
    saved.pixels.resize(grey.size());

    // The last member marks a bottom-up picture, the order in which the job's BMP with its
    // positive height stores the rows.
    const auto picture = PictureOf({90, 150, 1, 1, true}, grey);
    FilterChoice choice;
    choice.mode = FilterMode::Classic;
    choice.classic = settings;
    RegionFilter filter(*picture, choice);
    for (const RegionRect& rect : RectanglesOf(90, 150, 5))
        ASSERT_TRUE(SameRegion(saved.pixels.data(), 90, 1, rect, filter.Filter(rect)));
}

TEST(ClassicRegion, RefusesSixteenBitPictures)
{
    const auto picture = PictureOf({4, 4, 3, 2, false}, std::vector<std::uint8_t>(4 * 4 * 6));
    FilterChoice choice;
    choice.mode = FilterMode::Classic;
    // The refusal has to come from the constructor, before any region is asked for. The buffer is
    // full size, 4 x 4 pixels of 3 channels with 2 bytes each, so its length gives no other reason
    // to throw.
    EXPECT_THROW(RegionFilter(*picture, choice), std::invalid_argument);
}

struct MeasuredCase {
    const char* name;
    std::int32_t width;
    std::int32_t height;
    int channels;
    int bytesPerSample;
    MeasuredFilterSettings settings;
};

// Settings made from an estimate can have a strength, a number of angles and a filter period that
// differs from the screen's, none of which ForPeriod takes. The angles are all 45 degrees, so the
// cases vary only how many there are.
MeasuredFilterSettings Found(double period, double strength, int angles, double moire)
{
    ScreenEstimate estimate;
    estimate.found = true;
    estimate.period = period;
    estimate.strength = strength;
    estimate.angles.assign(static_cast<std::size_t>(angles), 45.0);
    estimate.filterPeriod = moire;
    return MeasuredFilterSettings::FromEstimate(estimate);
}

const MeasuredCase MeasuredCases[] = {
    {"period_rgb8", 211, 173, 3, 1, MeasuredFilterSettings::ForPeriod(4.3)},
    {"foundWithMoire_rgb8", 150, 140, 3, 1, Found(4.0, 12, 3, 7.7)},
    {"weakScreen_grey8", 97, 130, 1, 1, Found(3.5, 3, 1, 3.5)},
    {"period_rgb16", 120, 90, 3, 2, MeasuredFilterSettings::ForPeriod(5.5)},
    {"longPeriod_grey16", 140, 160, 1, 2, MeasuredFilterSettings::ForPeriod(12)},
    {"narrow_rgb8", 7, 50, 3, 1, MeasuredFilterSettings::ForPeriod(4)},
    // Taller than two bands of rows, so that rectangles cross their boundaries.
    {"tall_grey8", 45, 2 * RegionFilter::MeasuredBandRows + 77, 1, 1, MeasuredFilterSettings::ForPeriod(3.6)},
    {"noScreen_rgb8", 60, 70, 3, 1, MeasuredFilterSettings{}},
};

void PrintTo(const MeasuredCase& c, std::ostream* out)
{
    *out << c.name;
}

class MeasuredRegionTest : public ::testing::TestWithParam<MeasuredCase> {};

TEST_P(MeasuredRegionTest, EqualsTheWholePictureAtOnce)
{
    const MeasuredCase& c = GetParam();
    const TestImage image = HalftoneImage(c.width, c.height, 5, 15, 9);
    const PictureShape shape{c.width, c.height, c.channels, c.bytesPerSample, false};
    // The picture's samples in its layout: grey from the green channel,
    // 16-bit ones with low bits of their own.
    std::vector<std::uint8_t> samples(shape.Bytes());
    std::mt19937 random(5);
    const std::size_t count = static_cast<std::size_t>(c.width) * c.height * c.channels;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t pixel = i / c.channels, channel = c.channels == 1 ? 1 : i % c.channels;
        const std::uint8_t value = image.pixels[3 * pixel + channel];
        if (c.bytesPerSample == 1) {
            samples[i] = value;
        } else {
            // The random low byte makes neighbouring 16-bit samples differ below the 8-bit step:
            // 200 becomes a value from 51200 to 51455. A path that worked with the high bytes
            // alone would then give other results.
            const auto wide = static_cast<std::uint16_t>(value * 256 + random() % 256);
            std::memcpy(samples.data() + 2 * i, &wide, 2);
        }
    }
    const auto picture = PictureOf(shape, samples);

    std::vector<std::uint8_t> whole(samples.size());
    // The reference gets all rows in a single call, so it has no inner boundary. Whatever bands or
    // margins RegionFilter uses, its bytes must come out the same.
    MeasuredFilter reference(c.width, c.channels, c.settings, c.height);
    if (c.bytesPerSample == 1)
        reference.Filter(samples.data(), c.height, 0, c.height, whole.data());
    else
        reference.Filter(reinterpret_cast<const std::uint16_t*>(samples.data()), c.height, 0, c.height,
                         reinterpret_cast<std::uint16_t*>(whole.data()));

    FilterChoice choice;
    choice.mode = FilterMode::Measured;
    choice.measured = c.settings;
    RegionFilter filter(*picture, choice);
    for (const RegionRect& rect : RectanglesOf(c.width, c.height, 13))
        ASSERT_TRUE(SameRegion(whole.data(), c.width, shape.PixelBytes(), rect, filter.Filter(rect)));
}

INSTANTIATE_TEST_SUITE_P(Pictures, MeasuredRegionTest, ::testing::ValuesIn(MeasuredCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The screen is measured on the picture as it is seen, however the file
// stores its rows: a screen turned by 15 degrees, stored top-down and
// bottom-up, measures the same.
TEST(MeasurePicture, SameForEitherRowOrder)
{
    TestImage image = HalftoneImage(600, 600, 6, 15, 21);
    const auto topDown = PictureOf({600, 600, 3, 1, false}, image.pixels);
    std::vector<std::uint8_t> flipped(image.pixels.size());
    // Row y is taken from row 599 - y, with 600 * 3 = 1800 bytes a row. Together with the
    // bottom-up mark this describes the same visible picture in the other storage order.
    for (int y = 0; y < 600; ++y)
        std::memcpy(flipped.data() + y * 1800, image.pixels.data() + (599 - y) * 1800, 1800);
    const auto bottomUp = PictureOf({600, 600, 3, 1, true}, flipped);

    const ScreenEstimate down = MeasurePicture(*topDown);
    const ScreenEstimate up = MeasurePicture(*bottomUp);
    ASSERT_TRUE(down.found);
    // The tolerance is 3 % of the period, so 5.82 to 6.18 passes.
    EXPECT_NEAR(down.period, 6, 6 * 0.03);
    EXPECT_EQ(up.found, down.found);
    EXPECT_EQ(up.period, down.period);
    // The two orders must agree exactly, not just nearly, since they show the same pixels.
    // Measured in storage order, one of them would be a mirror image with its screen turned the
    // other way.
    EXPECT_EQ(up.angles, down.angles);
}

}  // namespace
