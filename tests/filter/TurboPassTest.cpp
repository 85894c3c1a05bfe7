// What sets the turbo pass apart: one activity weight per pixel, measured
// on the red byte and shared by the pixel's three samples, and the pixel
// columns 1 and W-2 that take in an EdgePlane element the gradients never
// write.
//
// Blend(s, a, w) = (a w + (65535 - w) s) >> 16.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "filter/PlainPasses.h"
#include "filter/WorkingPlanes.h"
#include "tests/filter/FilterTestSupport.h"

namespace {

using filtertest::FilterPass;
using filtertest::Strip;

struct MarkedSample {
    int y;
    int x;
    int c;
};

struct IntakeCase {
    const char* label;
    std::vector<MarkedSample> marked;  // samples set to 100 (luminance weight 0)
    std::uint8_t column1[7];           // output of pixel columns 1 and W-2, rows 2..8
};

void PrintTo(const IntakeCase& c, std::ostream* os)
{
    *os << c.label;
}

// W = 7, R = 11 (inner rows 2..8, inner samples from index h = 6 W = 42).
// Every byte is 200 except the marked ones, which are 100. LumaTable is 255
// at 200 and 0 elsewhere; VarianceTable is 255 at [0] and 0 elsewhere.
// The strip goes through one filter twice: the second time shows that nothing
// the first pass wrote lands on the elements below 42 either. (The first pass
// leaves VarianceTable[255 >> 2] = VarianceTable[63] = 0 at the outer pixels,
// so the second starts from 0 there, as the first did.)
//
// First direction: the red bytes are all 200, every red gradient and sum is
// 0, every inner pixel's activity is VarianceTable[0] = 255 (the outer pixel
// columns too: their ActivityPlane elements are 0 at a filter's first strip).
// Blend weights: 65025 for a 200, 0 for a 100. Columns 1 and 5 become 199.
//
// Second direction at pixel column 1: every red row is constant, so both red
// gradients beside column 1 are 0 and its sum is EdgePlane[y * 7] alone;
// column 5 likewise takes EdgePlane[y * 7 + 6]. Rows 2..5 read elements 14..41,
// below 42: never written, 0. From row 6 on they read the stored blend weight
// of the sample with that index:
//   row 6: element 42 = blue of pixel (2, 0); element 48 = blue of pixel (2, 2)
//   row 7: element 49 = green of pixel (2, 2); element 55 = green of pixel (2, 4)
//   row 8: element 56 = red of pixel (2, 4);   element 62 = red of pixel (2, 6)
// A 0 gives activity VarianceTable[0] = 255, weight 65025 and
// Blend(199, 200, 65025) = 13106490 >> 16 = 199; a 65025 gives 65025 >> 2,
// clamped to 767, VarianceTable[767] = 0, weight 0 and Blend(199, 200, 0) = 198.
const IntakeCase IntakeCases[] = {
    {"every sample 200", {}, {199, 199, 199, 199, 198, 198, 198}},
    {"blue of pixels (2,0) and (2,2) at 100", {{2, 0, 0}, {2, 2, 0}}, {199, 199, 199, 199, 199, 198, 198}},
};

class TurboBorderIntake : public testing::TestWithParam<std::tuple<FilterForm, IntakeCase>> {};

TEST_P(TurboBorderIntake, PixelColumns1AndWMinus2TakeInTheWeightStoredAtYTimesW)
{
    constexpr int W = 7;
    constexpr int R = 11;
    const auto& [form, intake] = GetParam();
    WeightTables tables = filtertest::UniformTables(0, 0);
    tables.luma[200] = 255;
    tables.variance[0] = 255;
    ClassicFilter filter(tables, false, true, W, R, form);

    for (const int round : {1, 2}) {
        SCOPED_TRACE(testing::Message() << "strip " << round);
        Strip strip(W, R, 200);
        for (const MarkedSample& m : intake.marked)
            strip.at(m.y, m.x, m.c) = 100;
        Strip output(W, R);
        filter.FilterStrip(strip.data(), R, output.data());

        for (int y = 2; y <= R - 3; ++y)
            for (const int x : {1, W - 2})
                for (int c = 0; c < 3; ++c) {
                    SCOPED_TRACE(testing::Message() << "y=" << y << " x=" << x << " c=" << c);
                    EXPECT_EQ(strip.at(y, x, c), 199);
                    EXPECT_EQ(output.at(y, x, c), intake.column1[y - 2]);
                }
    }
}

INSTANTIATE_TEST_SUITE_P(FilterPasses, TurboBorderIntake,
                         testing::Combine(testing::ValuesIn(filtertest::SupportedForms()),
                                          testing::ValuesIn(IntakeCases)),
                         [](const testing::TestParamInfo<TurboBorderIntake::ParamType>& info) {
                             return std::string(FilterFormName(std::get<0>(info.param))) + "_" +
                                    (std::get<1>(info.param).marked.empty() ? "Unmarked" : "MarkedBlue");
                         });

// Red bytes form a gentle slope with a little noise, so the activity weights
// sit on the steep part of VarianceTable; blue and green are free.
Strip SlopeStrip(int W, int R, std::uint32_t redSeed, std::uint32_t otherSeed)
{
    Strip strip(W, R);
    std::mt19937 red(redSeed);
    std::mt19937 other(otherSeed);
    for (int y = 0; y < R; ++y)
        for (int x = 0; x < W; ++x) {
            strip.at(y, x, 0) = static_cast<std::uint8_t>(other() & 0xFF);
            strip.at(y, x, 1) = static_cast<std::uint8_t>(other() & 0xFF);
            strip.at(y, x, 2) = static_cast<std::uint8_t>(100 + 3 * x + 2 * y + (red() & 7));
        }
    return strip;
}

struct TurboRun {
    Strip strip;
    Strip output;
    std::vector<std::int32_t> activity;  // per pixel, after the pass
};

TurboRun RunFreshJob(const Strip& input)
{
    const WeightTables tables = filtertest::StartTables();
    WorkingPlanes planes(input.size());
    TurboRun run{input, Strip(input.W, input.R), {}};
    // The plain pass over planes of its own: it keeps every step's weights
    // there, where a filter in the fused form keeps only those of the outer
    // columns.
    plain::FilterStripTurbo(tables, planes, run.strip.data(), input.W, input.R, false, run.output.data());
    const std::int32_t* activity = planes.Activity();
    const std::int32_t* edge = planes.Edge();
    run.activity.assign(activity, activity + static_cast<std::size_t>(input.W) * input.R);

    // Each inner sample's blend weight is its pixel's activity weight times
    // its own luminance weight (of the sample as read).
    const std::size_t h = static_cast<std::size_t>(6) * input.W;
    const std::size_t n = static_cast<std::size_t>(3) * input.W * (input.R - 4);
    for (std::size_t i = h; i < h + n; ++i) {
        const std::size_t pixel = 2 * static_cast<std::size_t>(input.W) + (i - h) / 3;
        EXPECT_EQ(edge[i], activity[pixel] * tables.luma[input.bytes[i]]) << "sample " << i;
    }
    return run;
}

TEST(TurboPass, BlueAndGreenDoNotChangeTheActivityWeights)
{
    constexpr int W = 8;
    constexpr int R = 10;
    const TurboRun a = RunFreshJob(SlopeStrip(W, R, 5, 100));
    const TurboRun b = RunFreshJob(SlopeStrip(W, R, 5, 200));

    for (int y = 2; y <= R - 3; ++y)
        for (int x = 0; x < W; ++x) {
            SCOPED_TRACE(testing::Message() << "y=" << y << " x=" << x);
            // First direction: the red blend is Blend(red, red mean, activity *
            // LumaTable[red]), so equal red results mean equal activity weights.
            EXPECT_EQ(a.strip.at(y, x, 2), b.strip.at(y, x, 2));
            // Second direction: the same, except at pixel columns 1 and W-2 from
            // row 6 on, which take in a stored weight of a blue or green sample.
            if ((x == 1 || x == W - 2) && y >= 6)
                continue;
            EXPECT_EQ(a.activity[static_cast<std::size_t>(y) * W + x], b.activity[static_cast<std::size_t>(y) * W + x]);
            EXPECT_EQ(a.output.at(y, x, 2), b.output.at(y, x, 2));
        }
}

}  // namespace
