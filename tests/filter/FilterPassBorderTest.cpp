// The image's outer columns, where the kernels write nothing and the planes'
// earlier contents take part: what the job's first strip sees there, and
// how a strip passes its activity weights on to the next one, in every form.
//
// Blend(s, a, w) = (a w + (65535 - w) s) >> 16.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <string>

#include "tests/filter/FilterTestSupport.h"

namespace {

using filtertest::FilterPass;
using filtertest::Strip;

constexpr int W = 5;
constexpr int R = 7;

// Weights that only the outer columns can pick up: LumaTable is 255 for the
// values 0 and 200 (used only in columns 0 and W-1) and 0 for 50 (every
// other column). VarianceTable is 0 except [0] = 128 and [32] = 255, so the
// chain of look-ups at an outer column is 0 -> 128 -> (128 >> 2 = 32) -> 255
// -> (255 >> 2 = 63) -> 0.
WeightTables BorderTables()
{
    WeightTables tables = filtertest::UniformTables(0, 0);
    tables.luma[0] = 255;
    tables.luma[200] = 255;
    tables.variance[0] = 128;
    tables.variance[32] = 255;
    return tables;
}

// Columns 1..3 are 50; columns 0 and 4 alternate 0 (even rows) and 200
// (odd rows), so their column means at distance 1 are 200, 0, 200 in inner
// rows 2, 3, 4.
Strip BorderStrip()
{
    Strip strip(W, R, 50);
    for (int y = 0; y < R; ++y)
        for (const int x : {0, W - 1})
            for (int c = 0; c < 3; ++c)
                strip.at(y, x, c) = y % 2 == 0 ? 0 : 200;
    return strip;
}

struct BorderExpectation {
    std::uint8_t strip[3];   // outer columns, rows 2..4, after the first direction
    std::uint8_t output[3];  // outer columns, rows 2..4
};

void ExpectBorderStrip(const Strip& strip, const Strip& output, const BorderExpectation& expected)
{
    for (int y = 2; y <= 4; ++y)
        for (int x = 0; x < W; ++x)
            for (int c = 0; c < 3; ++c) {
                SCOPED_TRACE(testing::Message() << "y=" << y << " x=" << x << " c=" << c);
                if (x == 0 || x == W - 1) {
                    EXPECT_EQ(strip.at(y, x, c), expected.strip[y - 2]);
                    EXPECT_EQ(output.at(y, x, c), expected.output[y - 2]);
                } else {
                    // Weight 0 in both directions: 50 -> 49 -> 48.
                    EXPECT_EQ(strip.at(y, x, c), 49);
                    EXPECT_EQ(output.at(y, x, c), 48);
                }
            }
}

class OuterColumns : public testing::TestWithParam<FilterPass> {};

TEST_P(OuterColumns, FirstStripOfAFilterStartsFromZeroActivity)
{
    // ActivityPlane is 0 there: first direction VarianceTable[0] = 128, blend
    // weight 128 * 255 = 32640; second direction VarianceTable[128 >> 2] = 255,
    // weight 65025.
    //   row 2: Blend(0, 200, 32640) = 6528000 >> 16 = 99;
    //          Blend(99, 200, 65025) = 13055490 >> 16 = 199
    //   row 3: Blend(200, 0, 32640) = 6579000 >> 16 = 100;
    //          Blend(100, 0, 65025) = 51000 >> 16 = 0
    //   row 4: as row 2.
    // A filter that ran before and is gone leaves nothing to a new one.
    Strip earlier(W, R, 50);
    Strip earlierOutput(W, R);
    filtertest::RunPass(GetParam(), BorderTables(), earlier, earlierOutput);

    Strip strip = BorderStrip();
    Strip output(W, R);
    filtertest::RunPass(GetParam(), BorderTables(), strip, output);
    ExpectBorderStrip(strip, output, {{99, 100, 99}, {199, 0, 199}});
}

TEST_P(OuterColumns, LaterStripStartsFromThePreviousStripsActivityWeights)
{
    // Any first strip leaves 255 in ActivityPlane at the outer columns of the
    // inner rows (0 -> 128 -> 255, whatever the samples). The same strip as
    // above then gets VarianceTable[255 >> 2 = 63] = 0 in the first
    // direction (weight 0) and VarianceTable[0 >> 2] = 128 in the second
    // (weight 32640):
    //   row 2: Blend(0, 200, 0) = 0;    Blend(0, 200, 32640) = 6528000 >> 16 = 99
    //   row 3: Blend(200, 0, 0) = 199;  Blend(199, 0, 32640) = 6546105 >> 16 = 99
    //   row 4: as row 2.
    // That strip leaves 128 (0 -> 128). The next one gets VarianceTable[128
    // >> 2 = 32] = 255 in the first direction (weight 65025) and
    // VarianceTable[255 >> 2 = 63] = 0 in the second (weight 0):
    //   row 2: Blend(0, 200, 65025) = 13005000 >> 16 = 198;
    //          Blend(198, 200, 0) = 12975930 >> 16 = 197
    //   row 3: Blend(200, 0, 65025) = 102000 >> 16 = 1;  Blend(1, 0, 0) = 0
    //   row 4: as row 2.
    Strip first(W, R, 50);
    Strip output(W, R);
    ClassicFilter filter = filtertest::FilterFor(GetParam(), BorderTables(), first);
    filter.FilterStrip(first.data(), R, output.data());

    Strip second = BorderStrip();
    filter.FilterStrip(second.data(), R, output.data());
    ExpectBorderStrip(second, output, {{0, 199, 0}, {99, 99, 99}});

    Strip third = BorderStrip();
    filter.FilterStrip(third.data(), R, output.data());
    ExpectBorderStrip(third, output, {{198, 1, 198}, {197, 0, 197}});
}

INSTANTIATE_TEST_SUITE_P(FilterPasses, OuterColumns, testing::ValuesIn(filtertest::EveryPass()),
                         filtertest::PassCaseName);

// Output at (y, x) of the flat strip below.
using Flat255Expectation = std::function<int(int y, int x)>;

class Flat255AtStartParameters : public testing::TestWithParam<FilterPass> {};

const Flat255Expectation StandardFlat255 = [](int, int x) { return x == 0 || x == 6 ? 254 : 253; };
const Flat255Expectation TurboFlat255 = [](int y, int x) {
    if (x == 0 || x == 6)
        return 254;
    if (x == 1 || x == 5)
        return y <= 5 ? 254 : 253;
    return 253;
};

// A flat strip of 255, W = 7, R = 10, start parameters, first strip of a
// filter. LumaTable[255] = 82. Every gradient is 0, so inner activities are
// VarianceTable[0] = 244 in the first direction (blend weight 244 * 82 =
// 20008), and the strip's inner rows become 254. The second direction
// blends 254:
// - columns 2..W-3 toward the row mean 254: 253, whatever the weight;
// - columns 0 and W-1 toward the column mean 255, activity VarianceTable[244 >> 2]
//   = VarianceTable[61] = 18 (r = 18.92), weight 18 * 82 = 1476 >= 254: 254;
// - columns 1 and W-2 toward 255, with an activity that takes in the
//   neighbouring outer element of EdgePlane: a zero gives VarianceTable[0],
//   weight 20008, and 254; a stored weight of 20008 gives 20008 >> 2 = 5002,
//   clamped to 767, VarianceTable[767] = 0, weight 0, and 253.
//   Standard pass: the outer element is the sample's own column-0 weight,
//   20008, in every inner row. Turbo pass: it is EdgePlane[y * W] (or
//   [y * W + W - 1]), below the inner samples' range 42.. for rows 2..5 and
//   never written (0), and from row 6 on a stored weight of 20008.
TEST_P(Flat255AtStartParameters, OuterColumnsFollowTheLeftoverPlanes)
{
    constexpr int Width = 7;
    constexpr int Rows = 10;
    const WeightTables tables = filtertest::StartTables();
    ASSERT_EQ(tables.luma[255], 82);
    ASSERT_EQ(tables.variance[0], 244);
    ASSERT_EQ(tables.variance[61], 18);
    const Flat255Expectation& expected = GetParam().turbo ? TurboFlat255 : StandardFlat255;
    Strip strip(Width, Rows, 255);
    Strip output(Width, Rows);
    filtertest::RunPass(GetParam(), tables, strip, output);
    for (int y = 2; y <= Rows - 3; ++y)
        for (int x = 0; x < Width; ++x)
            for (int c = 0; c < 3; ++c) {
                SCOPED_TRACE(testing::Message() << "y=" << y << " x=" << x << " c=" << c);
                EXPECT_EQ(strip.at(y, x, c), 254);
                EXPECT_EQ(output.at(y, x, c), expected(y, x));
            }
}

INSTANTIATE_TEST_SUITE_P(FilterPasses, Flat255AtStartParameters, testing::ValuesIn(filtertest::EveryPass()),
                         filtertest::PassCaseName);

}  // namespace
