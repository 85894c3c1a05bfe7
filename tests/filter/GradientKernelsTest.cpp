// The four gradient kernels: absolute 3 x 3 Prewitt responses, per sample
// for GradientVertical / GradientHorizontal, per pixel on the red byte only
// for the turbo forms.
#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "filter/Kernels.h"
#include "tests/filter/FilterTestSupport.h"

namespace {

using filtertest::SampleIndex;
using filtertest::Strip;

struct GradientCase {
    const char* label;
    int W;
    int R;
    std::function<int(int y, int x, int c)> sample;
    // Expected responses at (y, x) for rows 1..R-2, columns 1..W-2.
    std::function<int(int y, int x, int c)> vertical;
    std::function<int(int y, int x, int c)> horizontal;
};

Strip Build(const GradientCase& g)
{
    Strip strip(g.W, g.R);
    for (int y = 0; y < g.R; ++y)
        for (int x = 0; x < g.W; ++x)
            for (int c = 0; c < 3; ++c)
                strip.at(y, x, c) = static_cast<std::uint8_t>(g.sample(y, x, c));
    return strip;
}

// Row 1 takes no part in a vertical response at row 1: 255 * 3 - 0 * 3 = 765.
// The rows are constant along the row, so every horizontal response is 0.
// "Ramp": sample (c+1)(8x + y^2), at most 3 * (32 + 36) = 204. Vertically the
// three columns' difference is 3 (c+1)((y+1)^2 - (y-1)^2) = 12 (c+1) y;
// horizontally the three rows' is 3 (c+1) 8 ((x+1) - (x-1)) = 48 (c+1).
// 255 minus the ramp flips every sign, which the absolute value removes.
const GradientCase GradientCases[] = {
    {"row 0 dark, row 2 bright", 7, 3, [](int y, int, int) { return y == 0   ? 0
                                                                    : y == 2 ? 255
                                                                             : 77; },
     [](int, int, int) { return 765; }, [](int, int, int) { return 0; }},
    {"row 0 bright, row 2 dark", 7, 3, [](int y, int, int) { return y == 0   ? 255
                                                                    : y == 2 ? 0
                                                                             : 77; },
     [](int, int, int) { return 765; }, [](int, int, int) { return 0; }},
    {"column 0 dark, column 2 bright", 3, 7, [](int, int x, int) { return x == 0   ? 0
                                                                          : x == 2 ? 255
                                                                                   : 77; },
     [](int, int, int) { return 0; }, [](int, int, int) { return 765; }},
    {"rows constant along the row", 6, 8, [](int y, int, int c) { return 3 * y * y + c; },
     // 3 ((y+1)^2 - (y-1)^2) per sample, three samples: 36 y.
     [](int y, int, int) { return 36 * y; }, [](int, int, int) { return 0; }},
    {"rising ramp", 5, 7, [](int y, int x, int c) { return (c + 1) * (8 * x + y * y); },
     [](int y, int, int c) { return 12 * (c + 1) * y; }, [](int, int, int c) { return 48 * (c + 1); }},
    {"falling ramp", 5, 7, [](int y, int x, int c) { return 255 - (c + 1) * (8 * x + y * y); },
     [](int y, int, int c) { return 12 * (c + 1) * y; }, [](int, int, int c) { return 48 * (c + 1); }},
};

class Gradient : public testing::TestWithParam<GradientCase> {};

TEST_P(Gradient, ThreeChannelKernelsGiveThePrewittResponseOfEachChannel)
{
    const GradientCase& g = GetParam();
    Strip strip = Build(g);
    std::vector<std::int32_t> vertical(strip.size(), -1);
    std::vector<std::int32_t> horizontal(strip.size(), -1);
    plain::GradientVertical(strip.data(), g.W, g.R, 3, vertical.data());
    plain::GradientHorizontal(strip.data(), g.W, g.R, 3, horizontal.data());
    for (int y = 1; y <= g.R - 2; ++y)
        for (int x = 1; x <= g.W - 2; ++x)
            for (int c = 0; c < 3; ++c) {
                SCOPED_TRACE(testing::Message() << "y=" << y << " x=" << x << " c=" << c);
                EXPECT_EQ(vertical[SampleIndex(g.W, y, x, c)], g.vertical(y, x, c));
                EXPECT_EQ(horizontal[SampleIndex(g.W, y, x, c)], g.horizontal(y, x, c));
            }
}

TEST_P(Gradient, TurboKernelsGiveTheRedResponseOncePerPixel)
{
    const GradientCase& g = GetParam();
    Strip strip = Build(g);
    std::vector<std::int32_t> vertical(strip.size(), -1);
    std::vector<std::int32_t> horizontal(strip.size(), -1);
    plain::GradientVerticalTurbo(strip.data(), g.W, g.R, 3, vertical.data());
    plain::GradientHorizontalTurbo(strip.data(), g.W, g.R, 3, horizontal.data());
    for (int y = 1; y <= g.R - 2; ++y)
        for (int x = 1; x <= g.W - 2; ++x) {
            SCOPED_TRACE(testing::Message() << "y=" << y << " x=" << x);
            EXPECT_EQ(vertical[static_cast<std::size_t>(y) * g.W + x], g.vertical(y, x, 2));
            EXPECT_EQ(horizontal[static_cast<std::size_t>(y) * g.W + x], g.horizontal(y, x, 2));
        }
}

TEST_P(Gradient, TurboKernelsReadOnlyTheRedBytes)
{
    const GradientCase& g = GetParam();
    Strip strip = Build(g);
    // Bytes 0, 1, 3, 4, 6, 7, ... (blue and green) turned upside down: no
    // turbo response may move.
    for (std::size_t i = 0; i < strip.size(); ++i)
        if (i % 3 != 2)
            strip.bytes[i] = static_cast<std::uint8_t>(255 - strip.bytes[i] / 3);
    std::vector<std::int32_t> vertical(strip.size(), -1);
    std::vector<std::int32_t> horizontal(strip.size(), -1);
    plain::GradientVerticalTurbo(strip.data(), g.W, g.R, 3, vertical.data());
    plain::GradientHorizontalTurbo(strip.data(), g.W, g.R, 3, horizontal.data());
    for (int y = 1; y <= g.R - 2; ++y)
        for (int x = 1; x <= g.W - 2; ++x) {
            SCOPED_TRACE(testing::Message() << "y=" << y << " x=" << x);
            EXPECT_EQ(vertical[static_cast<std::size_t>(y) * g.W + x], g.vertical(y, x, 2));
            EXPECT_EQ(horizontal[static_cast<std::size_t>(y) * g.W + x], g.horizontal(y, x, 2));
        }
}

INSTANTIATE_TEST_SUITE_P(Kernels, Gradient, testing::ValuesIn(GradientCases),
                         [](const testing::TestParamInfo<GradientCase>& info) {
                             std::string name;
                             for (const char* p = info.param.label; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

TEST(Kernels, GradientVerticalTurboStoresPixel1x1OfAWidth7StripAtElement8)
{
    // Red bytes (2, 5, 8, ...) are 0 in row 0 and 255 in row 2; blue and
    // green are 30 everywhere, so a response taken from them would be 0.
    Strip strip(7, 3, 30);
    for (int x = 0; x < 7; ++x) {
        strip.at(0, x, 2) = 0;
        strip.at(1, x, 2) = 130;
        strip.at(2, x, 2) = 255;
    }
    std::vector<std::int32_t> out(strip.size(), -1);
    plain::GradientVerticalTurbo(strip.data(), 7, 3, 3, out.data());
    // Row 1, columns 1..5: elements 8..12, each 3 * 255 - 3 * 0 = 765.
    for (std::size_t i = 0; i < out.size(); ++i)
        EXPECT_EQ(out[i], i >= 8 && i <= 12 ? 765 : -1) << "element " << i;

    // The same strip with blue and green set to anything gives the same elements.
    for (std::size_t i = 0; i < strip.size(); ++i)
        if (i % 3 != 2)
            strip.bytes[i] = static_cast<std::uint8_t>(i * 37);
    std::vector<std::int32_t> again(strip.size(), -1);
    plain::GradientVerticalTurbo(strip.data(), 7, 3, 3, again.data());
    EXPECT_EQ(again, out);
}

}  // namespace
