// Checks the reference model itself against values worked out by hand, so
// that the oracle of the differential test is not just trusted.
#include <climits>
#include <gtest/gtest.h>
#include <vector>

#include "tests/model/ReferenceDescreen.h"
#include "tests/model/ReferenceFilter.h"
#include "tests/support/TestBmp.h"

namespace {

using reference::ActivityWeight;
using reference::Blend;
using reference::BuildWeightTables;
using reference::ReferenceFilter;
using reference::WeightTables;

struct TableEntry {
    int index;
    int value;
};

TEST(ReferenceWeightTables, StartValuesGiveTheTellingEntries)
{
    const WeightTables tables = BuildWeightTables(DefaultFilterParams);
    // 255 * exp(-(v - 170)^2 / 6400), truncated.
    for (const TableEntry e : {TableEntry{0, 2}, {90, 93}, {130, 198}, {210, 198}, {169, 254}, {170, 255}, {255, 82}})
        EXPECT_EQ(tables.luma[e.index], e.value) << "LumaTable[" << e.index << "]";
    // (1 - atan(d / 5 - 8) * 2 / 3.14) * 127.5, truncated.
    for (const TableEntry e : {TableEntry{0, 244},
                               {4, 243},
                               {20, 235},
                               {35, 191},
                               {40, 127},
                               {45, 63},
                               {60, 19},
                               {61, 18},
                               {80, 10},
                               {421, 1},
                               {422, 0},
                               {767, 0}})
        EXPECT_EQ(tables.variance[e.index], e.value) << "VarianceTable[" << e.index << "]";
}

TEST(ReferenceWeightTables, ParameterCorners)
{
    EXPECT_EQ(BuildWeightTables({170, -80, 5, 8}).luma, BuildWeightTables({170, 80, 5, 8}).luma);
    EXPECT_EQ(BuildWeightTables({0, 80, 5, 8}).luma[0], 255);
    EXPECT_EQ(BuildWeightTables({170, 80, 5, 0}).variance[0], 127);  // exactly 127.5

    const WeightTables farCentres[] = {BuildWeightTables({1000, 80, 5, 8}), BuildWeightTables({-1000, 80, 5, 8})};
    const WeightTables zeroThreshold = BuildWeightTables({170, 80, 0, 8});
    const WeightTables zeroExtent = BuildWeightTables({170, 0, 5, 8});
    for (int v = 0; v < 256; ++v) {
        EXPECT_EQ(farCentres[0].luma[v], 0) << v;
        EXPECT_EQ(farCentres[1].luma[v], 0) << v;
        EXPECT_EQ(zeroExtent.luma[v], 0) << v;
    }
    for (int d = 0; d < 768; ++d)
        EXPECT_EQ(zeroThreshold.variance[d], 0) << d;
}

TEST(ReferenceWeightTables, ExtentsWhoseSquareNeedsMoreThan32BitsAreSquaredExactly)
{
    // 50000^2 = 2.5e9 and 65536^2 = 2^32: the bell is so wide that every
    // entry is 255 * exp(-d^2 / e2) with d^2 / e2 at most 28900 / 2.5e9, just
    // under 255 (254 after truncation), except at the centre, exactly 255.
    for (const std::int32_t extent : {50000, 65536, -65536}) {
        const WeightTables wide = BuildWeightTables({170, extent, 5, 8});
        for (int v = 0; v < 256; ++v)
            EXPECT_EQ(wide.luma[v], v == 170 ? 255 : 254) << "extent " << extent << ", LumaTable[" << v << "]";
    }
}

TEST(ReferenceShared, BlendExamples)
{
    EXPECT_EQ(Blend(100, 200, 32768), 149);
    EXPECT_EQ(Blend(200, 100, 32768), 149);
    EXPECT_EQ(Blend(0, 255, 255 * 255), 253);
    EXPECT_EQ(Blend(255, 0, 0), 254);
    EXPECT_EQ(Blend(0, 0, 1000), 0);
    for (const int v : {1, 2, 170, 255})
        for (const int w : {0, 1, 4590, 65025})
            EXPECT_EQ(Blend(v, v, w), v - 1) << v << " " << w;
}

TEST(ReferenceShared, ActivityWeightQuartersAndClamps)
{
    const WeightTables tables = BuildWeightTables(DefaultFilterParams);
    EXPECT_EQ(ActivityWeight(tables, 3), 244);       // [0]
    EXPECT_EQ(ActivityWeight(tables, 4 * 35), 191);  // [35]
    EXPECT_EQ(ActivityWeight(tables, 4 * 61 + 3), 18);
    EXPECT_EQ(ActivityWeight(tables, 244 * 255), 0);  // quarter 15555 clamps to 767
    EXPECT_EQ(ActivityWeight(tables, -1), 244);       // -1 >> 2 is -1, clamps to 0
}

// A strip of rows * width pixels, every sample v.
std::vector<std::uint8_t> FlatStrip(int width, int rows, std::uint8_t v)
{
    return std::vector<std::uint8_t>(static_cast<std::size_t>(3 * width * rows), v);
}

std::uint8_t SampleAt(const std::vector<std::uint8_t>& bytes, int width, int y, int x, int c)
{
    return bytes[static_cast<std::size_t>((y * width + x) * 3 + c)];
}

// Flat 170 with the start values at a job's first strip. Both directions
// blend 170 toward 170, giving 169 in the strip and 168 in the output, except
// where the border columns use leftovers:
//  - columns 0 and W-1: candidate 170 (step 2's column mean), sample 169,
//    weight VarianceTable[244 >> 2] * 255 = 18 * 255 >= 169, so 169;
//  - standard columns 1 and W-2: the row smoothing takes in step 6's weight
//    244 * 255 at column 0, which clamps to VarianceTable[767] = 0: 168.
TEST(ReferenceFilterPass, FlatStripStandard)
{
    constexpr int W = 8, R = 10;
    for (const bool dpi300 : {false, true}) {
        SCOPED_TRACE(dpi300 ? "300 dpi" : "normal");
        ReferenceFilter filter(DefaultFilterParams, W, R, dpi300, false);
        auto strip = FlatStrip(W, R, 170);
        std::vector<std::uint8_t> output(strip.size(), 7);
        filter.FilterStrip(strip, R, output);
        for (int y = 0; y < R; ++y)
            for (int x = 0; x < W; ++x)
                for (int c = 0; c < 3; ++c) {
                    const bool inner = y >= 2 && y <= R - 3;
                    EXPECT_EQ(SampleAt(strip, W, y, x, c), inner ? 169 : 170) << y << "," << x;
                    const int expected = !inner ? 7 : (x == 0 || x == W - 1) ? 169 : 168;
                    EXPECT_EQ(SampleAt(output, W, y, x, c), expected) << y << "," << x;
                }
    }
}

// The same strip through the turbo pass. Pixel columns 1 and W-2 smooth with
// the element at y*W (y*W + W-1): zero for rows up to 5, below the inner
// samples, giving weight VarianceTable[0] * 255 and 169; from row 6 on a
// stored blend weight 244 * 255, giving weight 0 and 168.
TEST(ReferenceFilterPass, FlatStripTurbo)
{
    constexpr int W = 8, R = 12;
    ReferenceFilter filter(DefaultFilterParams, W, R, false, true);
    auto strip = FlatStrip(W, R, 170);
    std::vector<std::uint8_t> output(strip.size(), 7);
    filter.FilterStrip(strip, R, output);
    for (int y = 2; y <= R - 3; ++y)
        for (int x = 0; x < W; ++x)
            for (int c = 0; c < 3; ++c) {
                EXPECT_EQ(SampleAt(strip, W, y, x, c), 169) << y << "," << x;
                int expected = 168;
                if (x == 0 || x == W - 1 || ((x == 1 || x == W - 2) && y <= 5))
                    expected = 169;
                EXPECT_EQ(SampleAt(output, W, y, x, c), expected) << y << "," << x << "," << c;
            }
    for (const int y : {0, 1, R - 2, R - 1})
        EXPECT_EQ(SampleAt(output, W, y, 3, 0), 7) << "row " << y << " is not the pass's";
}

// Column 0 is never written by a gradient or smoothing: its activity element
// chains from strip to strip. After the first strip it holds
// VarianceTable[VarianceTable[0] >> 2] = [61] = 18; after the second
// VarianceTable[VarianceTable[18 >> 2] >> 2] = [243 >> 2] = [60] = 19.
TEST(ReferenceFilterPass, BorderActivityCarriesToTheNextStrip)
{
    constexpr int W = 6, R = 9;
    ReferenceFilter filter(DefaultFilterParams, W, R, false, false);
    std::vector<std::uint8_t> output(static_cast<std::size_t>(3 * W * R));
    for (const int expected : {18, 19}) {
        auto strip = FlatStrip(W, R, 170);
        filter.FilterStrip(strip, R, output);
        for (int y = 2; y <= R - 3; ++y)
            for (const int x : {0, W - 1})
                EXPECT_EQ(filter.planes().activity[static_cast<std::size_t>((y * W + x) * 3 + 1)], expected)
                    << y << "," << x;
    }
}

// With a zero luminance extent every weight is 0: each blend gives s - 1,
// so every inner output sample is s - 2 (0 for s <= 1), whatever the strip.
TEST(ReferenceFilterPass, ZeroLumaWeightsSubtractTwo)
{
    constexpr int W = 9, R = 11;
    for (const bool turbo : {false, true}) {
        ReferenceFilter filter({170, 0, 5, 8}, W, R, true, turbo);
        const TestImage noise = RandomImage(W, R, 5);
        auto strip = noise.pixels;
        std::vector<std::uint8_t> output(strip.size());
        filter.FilterStrip(strip, R, output);
        for (std::size_t i = 6 * W; i < static_cast<std::size_t>(3 * W * (R - 2)); ++i)
            ASSERT_EQ(output[i], noise.pixels[i] < 2 ? 0 : noise.pixels[i] - 2) << "sample " << i;
    }
}

// The job end to end with all weights 0: every row comes out s - 2, except
// that when the height is a multiple of 64 the last two rows are written as
// read. Checks the strip walk writes every row once and in place.
TEST(ReferenceJob, EveryRowWrittenOnce)
{
    for (const std::int32_t height : {1, 2, 50, 62, 63, 64, 65, 127, 128, 129, -70}) {
        SCOPED_TRACE(height);
        const TestImage input = RandomImage(5, height, 11);
        const TestImage result = reference::ReferenceDescreen(input, {170, 0, 5, 8}, false, false);
        ASSERT_EQ(result.width, 5);
        ASSERT_EQ(result.height, height);
        ASSERT_EQ(result.pixels.size(), input.pixels.size());
        const std::int64_t rows = input.rows();
        const bool lastTwoAsRead = rows % 64 == 0;
        for (std::int64_t row = 0; row < rows; ++row)
            for (int x = 0; x < 5; ++x)
                for (int c = 0; c < 3; ++c) {
                    const std::size_t i = static_cast<std::size_t>((row * 5 + x) * 3 + c);
                    const int s = input.pixels[i];
                    const int expected = lastTwoAsRead && row >= rows - 2 ? s : (s < 2 ? 0 : s - 2);
                    ASSERT_EQ(result.pixels[i], expected) << "row " << row << " column " << x;
                }
    }
}

TEST(ReferenceJob, FileBytes)
{
    TestImage image{1, -2, {1, 2, 3, 4, 5, 6}};
    const std::vector<std::uint8_t> expected = {
        'B', 'M', 62, 0, 0, 0, 0, 0, 0,    0,    54,   0,    0, 0,        // file header, bfSize 54 + 2 * 4
        40,  0,   0,  0, 1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF,              // biSize, biWidth 1, biHeight -2
        1,   0,   24, 0, 0, 0, 0, 0, 0,    0,    0,    0,    0, 0, 0, 0,  // planes, bit count, compression, size
        0,   0,   0,  0, 0, 0, 0, 0, 0,    0,    0,    0,                 // resolution, colours
        1,   2,   3,  0, 4, 5, 6, 0};                                     // rows padded to 4 bytes
    EXPECT_EQ(reference::ReferenceBmpFile(image), expected);
}

}  // namespace
