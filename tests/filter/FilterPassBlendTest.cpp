// The values both passes produce: flat strips, zero weights, full weights
// at distance 1 and 2, narrow strips, and the 254 ceiling.
//
// Blend(s, a, w) = (a w + (65535 - w) s) >> 16. With w = 255 * 255 = 65025
// that is (65025 a + 510 s) >> 16; with w = 0 it is s - 1 (0 stays 0).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <ostream>
#include <string>
#include <tuple>

#include "tests/filter/FilterTestSupport.h"

namespace {

using filtertest::FilterPass;
using filtertest::RandomStrip;
using filtertest::Strip;

int Lowered(int v, int by)
{
    return std::max(v - by, 0);
}

enum class Tables { Start, Full, ZeroLuma };

struct FlatCase {
    int v;
    Tables tables;
};

class FlatStrip : public testing::TestWithParam<std::tuple<FilterPass, FlatCase>> {};

// A flat strip of v. First direction: every candidate is v too, and a blend
// of two equal values is (65535 v) >> 16 = v - 1, whatever the weight. Second
// direction at columns 2..W-3: the candidate is the blended v - 1, giving
// v - 2. At columns 0, 1, W-2, W-1 the candidate is still the first
// direction's mean v: (65535 (v - 1) + w) >> 16 = v - 1 when w >= v - 1, else
// v - 2. Full tables make w = 65025 (so v - 1), a zero LumaTable w = 0 (so
// v - 2); the start tables depend on what the outer columns hold: either.
TEST_P(FlatStrip, InnerRowsLoseOneThenTwo)
{
    const auto& [pass, flat] = GetParam();
    constexpr int W = 7;
    constexpr int R = 9;
    const WeightTables tables = flat.tables == Tables::Full       ? filtertest::UniformTables(255, 255)
                                : flat.tables == Tables::ZeroLuma ? filtertest::UniformTables(0, 255)
                                                                  : filtertest::StartTables();

    Strip strip(W, R, static_cast<std::uint8_t>(flat.v));
    Strip output(W, R, 0x5A);
    filtertest::RunPass(pass, tables, strip, output);

    const int v = flat.v;
    for (int y = 2; y <= R - 3; ++y)
        for (int x = 0; x < W; ++x)
            for (int c = 0; c < 3; ++c) {
                SCOPED_TRACE(testing::Message() << "y=" << y << " x=" << x << " c=" << c);
                EXPECT_EQ(strip.at(y, x, c), Lowered(v, 1));
                const int out = output.at(y, x, c);
                if (x >= 2 && x <= W - 3) {
                    EXPECT_EQ(out, Lowered(v, 2));
                } else if (flat.tables == Tables::Full) {
                    EXPECT_EQ(out, Lowered(v, 1));
                } else if (flat.tables == Tables::ZeroLuma) {
                    EXPECT_EQ(out, Lowered(v, 2));
                } else {
                    EXPECT_TRUE(out == Lowered(v, 1) || out == Lowered(v, 2)) << out;
                }
            }
}

INSTANTIATE_TEST_SUITE_P(FilterPasses, FlatStrip,
                         testing::Combine(testing::ValuesIn(filtertest::EveryPass()),
                                          testing::Values(FlatCase{0, Tables::Start}, FlatCase{1, Tables::Start},
                                                          FlatCase{2, Tables::Start}, FlatCase{3, Tables::Start},
                                                          FlatCase{100, Tables::Start}, FlatCase{170, Tables::Start},
                                                          FlatCase{255, Tables::Start}, FlatCase{0, Tables::Full},
                                                          FlatCase{1, Tables::Full}, FlatCase{2, Tables::Full},
                                                          FlatCase{128, Tables::Full}, FlatCase{255, Tables::Full},
                                                          FlatCase{1, Tables::ZeroLuma}, FlatCase{2, Tables::ZeroLuma},
                                                          FlatCase{255, Tables::ZeroLuma})),
                         [](const testing::TestParamInfo<FlatStrip::ParamType>& info) {
                             const FlatCase& flat = std::get<1>(info.param);
                             const char* tables = flat.tables == Tables::Start  ? "StartTables"
                                                  : flat.tables == Tables::Full ? "FullTables"
                                                                                : "ZeroLuma";
                             return filtertest::PassName(std::get<0>(info.param)) + "_" + tables + "_" +
                                    std::to_string(flat.v);
                         });

class PassValues : public testing::TestWithParam<FilterPass> {};

TEST_P(PassValues, ZeroLumaTableLowersEveryInnerSampleByTwo)
{
    // Luminance extent 0 makes every weight 0: each blend is s - 1, the first
    // on the strip as read, the second on that result.
    for (const std::uint32_t seed : {1u, 2u, 3u})
        for (const bool dpi300 : {false, true}) {
            SCOPED_TRACE(testing::Message() << "seed=" << seed << " dpi300=" << dpi300);
            constexpr int W = 8;
            constexpr int R = 10;
            const WeightTables tables = BuildWeightTables({170, 0, 5, 8});
            ASSERT_EQ(*std::max_element(tables.luma.begin(), tables.luma.end()), 0);
            Strip strip = RandomStrip(W, R, seed);
            const Strip before = strip;
            Strip output(W, R, 0x5A);
            filtertest::RunPass(GetParam(), tables, strip, output, dpi300);
            for (int y = 2; y <= R - 3; ++y)
                for (int x = 0; x < W; ++x)
                    for (int c = 0; c < 3; ++c) {
                        const int s = before.at(y, x, c);
                        ASSERT_EQ(strip.at(y, x, c), Lowered(s, 1)) << "strip y=" << y << " x=" << x << " c=" << c;
                        ASSERT_EQ(output.at(y, x, c), Lowered(s, 2)) << "output y=" << y << " x=" << x << " c=" << c;
                    }
        }
}

TEST_P(PassValues, NoInnerSampleComesOutAs255)
{
    // The blend's sum is at most 255 * 65535 < 255 * 65536.
    for (const bool fullTables : {false, true})
        for (const std::uint32_t seed : {11u, 12u, 13u, 14u}) {
            SCOPED_TRACE(testing::Message() << "full tables=" << fullTables << " seed=" << seed);
            constexpr int W = 9;
            constexpr int R = 12;
            const WeightTables tables = fullTables ? filtertest::UniformTables(255, 255) : filtertest::StartTables();
            Strip strip = RandomStrip(W, R, seed);
            // Plenty of 255s, next to each other and next to 0s.
            for (std::size_t i = 0; i < strip.size(); i += 2)
                strip.bytes[i] = strip.bytes[i] < 128 ? 255 : strip.bytes[i];
            Strip output(W, R);
            filtertest::RunPass(GetParam(), tables, strip, output);
            for (int y = 2; y <= R - 3; ++y)
                for (int x = 0; x < W; ++x)
                    for (int c = 0; c < 3; ++c) {
                        ASSERT_LE(strip.at(y, x, c), 254);
                        ASSERT_LE(output.at(y, x, c), 254);
                    }
        }
}

INSTANTIATE_TEST_SUITE_P(FilterPasses, PassValues, testing::ValuesIn(filtertest::EveryPass()),
                         filtertest::PassCaseName);

// Strips of 7 rows, each row one value in every column and channel, filtered
// with every table entry 255, so every blend weight is 65025 whatever the
// outer columns hold. Expected values for inner rows 2, 3, 4:
// - strip: Blend(row, column mean at distance D of the strip as read);
// - output at columns 2..W-3: the row mean of a blended row is the blended
//   value b itself, so Blend(b, b) = b - 1;
// - output at columns 0, 1, W-2, W-1 (all columns when W <= 4): the row mean
//   is not formed there, and the sample is blended toward the column mean a
//   second time.
struct RowPatternCase {
    const char* label;
    int W;
    bool dpi300;
    std::uint8_t rows[7];
    std::uint8_t strip[3];
    std::uint8_t centre[3];  // output at columns 2..W-3
    std::uint8_t border[3];  // output at columns 0, 1, W-2, W-1
};

void PrintTo(const RowPatternCase& c, std::ostream* os)
{
    *os << c.label;
}

const RowPatternCase RowPatternCases[] = {
    // D = 1. Means: row 2 (200 + 200) >> 1 = 200, row 3 (100 + 0) >> 1 = 50,
    // row 4 200. Strip: Blend(100, 200) = (13005000 + 51000) >> 16 = 199,
    // Blend(200, 50) = (3251250 + 102000) >> 16 = 51, Blend(0, 200) = 198.
    // Border: Blend(199, 200) = 13106490 >> 16 = 199, Blend(51, 50) =
    // 3277260 >> 16 = 50, Blend(198, 200) = 13105980 >> 16 = 199.
    {"distance 1", 7, false, {0, 200, 100, 200, 0, 200, 100}, {199, 51, 198}, {198, 50, 197}, {199, 50, 199}},
    // D = 2. Means: row 2 (0 + 0) >> 1 = 0, row 3 (200 + 200) >> 1 = 200,
    // row 4 (100 + 100) >> 1 = 100. Strip: Blend(100, 0) = 51000 >> 16 = 0,
    // Blend(200, 200) = 199, Blend(0, 100) = 6502500 >> 16 = 99. Border:
    // Blend(0, 0) = 0, Blend(199, 200) = 199, Blend(99, 100) = 6552990 >> 16 = 99.
    {"distance 2", 7, true, {0, 200, 100, 200, 0, 200, 100}, {0, 199, 99}, {0, 198, 98}, {0, 199, 99}},
    // Means 255, 0, 255. Strip: 0 toward 255 is 16581375 >> 16 = 253, 255
    // toward 0 is 130050 >> 16 = 1. Border: Blend(253, 255) = 16710405 >> 16
    // = 254, Blend(1, 0) = 510 >> 16 = 0.
    {"opposite neighbours", 6, false, {0, 255, 0, 255, 0, 255, 0}, {253, 1, 253}, {252, 0, 252}, {254, 0, 254}},
    // Means 220, 20, 220. Strip: Blend(20, 220) = 14315700 >> 16 = 218,
    // Blend(220, 20) = 1412700 >> 16 = 21. Border: Blend(218, 220) =
    // 14416680 >> 16 = 219, Blend(21, 20) = 1311210 >> 16 = 20.
    {"width 5", 5, false, {20, 220, 20, 220, 20, 220, 20}, {218, 21, 218}, {217, 20, 217}, {219, 20, 219}},
    {"width 4", 4, false, {20, 220, 20, 220, 20, 220, 20}, {218, 21, 218}, {0, 0, 0}, {219, 20, 219}},
    {"width 3", 3, false, {20, 220, 20, 220, 20, 220, 20}, {218, 21, 218}, {0, 0, 0}, {219, 20, 219}},
    {"width 2", 2, false, {20, 220, 20, 220, 20, 220, 20}, {218, 21, 218}, {0, 0, 0}, {219, 20, 219}},
    {"width 1", 1, false, {20, 220, 20, 220, 20, 220, 20}, {218, 21, 218}, {0, 0, 0}, {219, 20, 219}},
};

class RowPattern : public testing::TestWithParam<std::tuple<FilterPass, RowPatternCase>> {};

TEST_P(RowPattern, FullWeightsBlendTowardTheColumnMeanThenTheRowMean)
{
    const auto& [pass, rp] = GetParam();
    constexpr int R = 7;
    Strip strip(rp.W, R);
    for (int y = 0; y < R; ++y)
        strip.FillRow(y, rp.rows[y]);
    Strip output(rp.W, R, 0x5A);
    filtertest::RunPass(pass, filtertest::UniformTables(255, 255), strip, output, rp.dpi300);

    for (int y = 2; y <= 4; ++y)
        for (int x = 0; x < rp.W; ++x)
            for (int c = 0; c < 3; ++c) {
                SCOPED_TRACE(testing::Message() << "y=" << y << " x=" << x << " c=" << c);
                EXPECT_EQ(strip.at(y, x, c), rp.strip[y - 2]);
                const bool centre = x >= 2 && x <= rp.W - 3;
                EXPECT_EQ(output.at(y, x, c), centre ? rp.centre[y - 2] : rp.border[y - 2]);
            }
}

INSTANTIATE_TEST_SUITE_P(FilterPasses, RowPattern,
                         testing::Combine(testing::ValuesIn(filtertest::EveryPass()),
                                          testing::ValuesIn(RowPatternCases)),
                         [](const testing::TestParamInfo<RowPattern::ParamType>& info) {
                             std::string name = filtertest::PassName(std::get<0>(info.param)) + "_";
                             for (const char* p = std::get<1>(info.param).label; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

}  // namespace
