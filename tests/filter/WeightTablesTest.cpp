// The two weight tables as BuildWeightTables makes them from the parameters.
//
// Formulas (double precision, truncated toward zero):
//   VarianceTable[d] = (1 - atan(d / threshold - extent) * 2/3.14) * 127.5
//   LumaTable[v]     = 255 * exp(-(v - center)^2 / extent^2)
// Every expected value below is worked out from these by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "filter/WeightTables.h"

namespace {

constexpr std::int32_t Min32 = INT32_MIN;
constexpr std::int32_t Max32 = INT32_MAX;

struct TableEntry {
    const char* table;
    int index;
    int expected;
};

// Start parameters 170, 80, 5, 8; r before truncation in the comments.
const TableEntry StartValueEntries[] = {
    {"Luma", 0, 2},         // 255 * e^(-170^2/6400) = 255 * e^-4.515625 = 2.79
    {"Luma", 90, 93},       // 255 * e^-1 = 93.81
    {"Luma", 130, 198},     // 255 * e^-0.25 = 198.59
    {"Luma", 210, 198},     // same distance 40 on the other side
    {"Luma", 170, 255},     // e^0 = 1 exactly
    {"Luma", 255, 82},      // 255 * e^(-7225/6400) = 82.46
    {"Variance", 0, 244},   // atan(-8) = -1.44644 -> (1 + 0.92130) * 127.5 = 244.97
    {"Variance", 20, 235},  // atan(-4) = -1.32582 -> 235.17
    {"Variance", 35, 191},  // atan(-1) -> (1 + 0.50025) * 127.5 = 191.28
    {"Variance", 40, 127},  // atan(0) -> 127.5
    {"Variance", 45, 63},   // atan(1) -> (1 - 0.50025) * 127.5 = 63.72
    {"Variance", 80, 10},   // atan(8) -> 10.03
    {"Variance", 421, 1},   // atan(76.2) -> 1.001
    {"Variance", 422, 0},   // atan(76.4) -> 0.998
    {"Variance", 767, 0},   // atan(145.4) -> 0.49
};

TEST(WeightTables, StartParametersGiveTheTellingEntries)
{
    const WeightTables tables = BuildWeightTables(DefaultFilterParams);
    for (const TableEntry& entry : StartValueEntries) {
        SCOPED_TRACE(testing::Message() << entry.table << "Table[" << entry.index << "]");
        const int actual = std::string(entry.table) == "Luma" ? tables.luma[entry.index] : tables.variance[entry.index];
        EXPECT_EQ(actual, entry.expected);
    }
}

TEST(WeightTables, StartVarianceTableFallsToItsFirstZeroAt422)
{
    // The arctangent rises with d, so the table falls: r drops below 1 between
    // d = 421 (1.001) and d = 422 (0.998) and stays below it up to 767 (0.49).
    const auto& variance = BuildWeightTables(DefaultFilterParams).variance;
    for (int d = 0; d < VarianceTableSize; ++d) {
        SCOPED_TRACE(d);
        if (d <= 421) {
            EXPECT_GE(variance[d], 1);
        } else {
            EXPECT_EQ(variance[d], 0);
        }
        if (d > 0) {
            EXPECT_LE(variance[d], variance[d - 1]);
        }
    }
}

TEST(WeightTables, LumaExtentSignDoesNotMatter)
{
    const auto positive = BuildWeightTables({170, 80, 5, 8}).luma;
    const auto negative = BuildWeightTables({170, -80, 5, 8}).luma;
    EXPECT_EQ(negative, positive);
    EXPECT_EQ(negative[90], 93);  // (-80)^2 = 6400 as well: 255 * e^-1
}

TEST(WeightTables, LumaCenterZeroPeaksAtTheFirstEntry)
{
    const auto luma = BuildWeightTables({0, 80, 5, 8}).luma;
    EXPECT_EQ(luma[0], 255);  // e^0
    EXPECT_EQ(luma[80], 93);  // 255 * e^-1 = 93.81
    EXPECT_EQ(luma[170], 2);  // 255 * e^-4.515625 = 2.79
}

TEST(WeightTables, VarianceExtentZeroGivesHalfHeightAtZeroActivity)
{
    const auto variance = BuildWeightTables({170, 80, 5, 0}).variance;
    EXPECT_EQ(variance[0], 127);  // atan(0) = 0: r = 127.5
    EXPECT_EQ(variance[5], 63);   // atan(1): (1 - 0.50025) * 127.5 = 63.72
}

// Parameter sets that make a whole table one value.
struct UniformTableCase {
    const char* label;
    FilterParameters params;
    int expected;
};

void PrintTo(const UniformTableCase& c, std::ostream* os)
{
    *os << c.label;
}

class UniformLumaTable : public testing::TestWithParam<UniformTableCase> {};

TEST_P(UniformLumaTable, EveryEntryIsTheFormulaValue)
{
    const auto luma = BuildWeightTables(GetParam().params).luma;
    for (int v = 0; v < LumaTableSize; ++v)
        ASSERT_EQ(luma[v], GetParam().expected) << "LumaTable[" << v << "]";
}

INSTANTIATE_TEST_SUITE_P(WeightTables, UniformLumaTable,
                         testing::Values(
                             // Nearest distance 745: 255 * e^(-745^2/6400) = 255 * e^-86.7, about 1e-35.
                             UniformTableCase{"center 1000, extent 80", {1000, 80, 5, 8}, 0},
                             // Nearest distance 1000: e^-156.
                             UniformTableCase{"center -1000, extent 80", {-1000, 80, 5, 8}, 0},
                             // A zero-width bell weighs nothing, not even at its centre.
                             UniformTableCase{"extent 0", {170, 0, 5, 8}, 0},
                             UniformTableCase{"extent 0, center 0", {0, 0, 5, 8}, 0},
                             UniformTableCase{"extent 0, center INT32_MIN", {Min32, 0, 5, 8}, 0},
                             UniformTableCase{"extent 0, center INT32_MAX", {Max32, 0, 5, 8}, 0},
                             // Distance about 2^31: 2^62 / 6400 in the exponent.
                             UniformTableCase{"center INT32_MIN, extent 80", {Min32, 80, 5, 8}, 0},
                             UniformTableCase{"center INT32_MAX, extent 80", {Max32, 80, 5, 8}, 0},
                             // Distance and extent both about 2^31: (d / extent)^2 = 1 within
                             // 3e-7, so every entry is 255 / e = 93.81.
                             UniformTableCase{"center INT32_MIN, extent INT32_MIN", {Min32, Min32, 5, 8}, 93},
                             UniformTableCase{"center INT32_MAX, extent INT32_MAX", {Max32, Max32, 5, 8}, 93},
                             UniformTableCase{"center INT32_MIN, extent INT32_MAX", {Min32, Max32, 5, 8}, 93},
                             UniformTableCase{"center INT32_MAX, extent INT32_MIN", {Max32, Min32, 5, 8}, 93}));

class UniformVarianceTable : public testing::TestWithParam<UniformTableCase> {};

TEST_P(UniformVarianceTable, EveryEntryIsTheFormulaValue)
{
    const auto variance = BuildWeightTables(GetParam().params).variance;
    for (int d = 0; d < VarianceTableSize; ++d)
        ASSERT_EQ(variance[d], GetParam().expected) << "VarianceTable[" << d << "]";
}

// atan(t) * 2/3.14 is 1.000507 for t near +infinity: r = -0.0647, truncated
// to 0; and -1.000507 near -infinity: r = 255.0647, truncated to 255.
INSTANTIATE_TEST_SUITE_P(WeightTables, UniformVarianceTable,
                         testing::Values(
                             // d / 0 is infinite (0/0 at d = 0 counts the same): r = -0.0647 -> 0.
                             UniformTableCase{"threshold 0", {170, 80, 0, 8}, 0},
                             UniformTableCase{"threshold 0, extent 0", {170, 80, 0, 0}, 0},
                             UniformTableCase{"threshold 0, extent INT32_MIN", {170, 80, 0, Min32}, 0},
                             UniformTableCase{"threshold 0, extent INT32_MAX", {170, 80, 0, Max32}, 0},
                             // t = d/5 + 2^31 or d - 2^31: beyond 2e9 either way.
                             UniformTableCase{"extent INT32_MIN", {170, 80, 5, Min32}, 0},
                             UniformTableCase{"extent INT32_MAX", {170, 80, 5, Max32}, 255},
                             UniformTableCase{"threshold 1, extent INT32_MIN", {170, 80, 1, Min32}, 0},
                             UniformTableCase{"threshold 1, extent INT32_MAX", {170, 80, 1, Max32}, 255},
                             // |d / threshold| <= 767 / 2^31 = 3.6e-7: t = -8 (r = 244.97) or t = 0 (r = 127.5).
                             UniformTableCase{"threshold INT32_MIN", {170, 80, Min32, 8}, 244},
                             UniformTableCase{"threshold INT32_MAX", {170, 80, Max32, 8}, 244},
                             UniformTableCase{"threshold INT32_MIN, extent 0", {170, 80, Min32, 0}, 127},
                             UniformTableCase{"threshold INT32_MAX, extent 0", {170, 80, Max32, 0}, 127},
                             UniformTableCase{"threshold INT32_MIN, extent INT32_MIN", {170, 80, Min32, Min32}, 0},
                             UniformTableCase{"threshold INT32_MAX, extent INT32_MAX", {170, 80, Max32, Max32}, 255},
                             UniformTableCase{"threshold INT32_MIN, extent INT32_MAX", {170, 80, Min32, Max32}, 255},
                             UniformTableCase{"threshold INT32_MAX, extent INT32_MIN", {170, 80, Max32, Min32}, 0}));

class WideLumaBell : public testing::TestWithParam<std::int32_t> {};

// With an extent of magnitude 2^31 the exponent is x = d^2 / e2, e2 about
// 2^62 (INT32_MAX squares to 2^62 - 2^32 + 1, stored as 2^62 - 2^32), d the
// distance from 170:
// - d = 0: e^0 = 1, r = 255.
// - d <= 15: x <= 225 * 2^-62 < 2^-54, so e^-x lies nearer 1 than the next
//   double below it (1 - 2^-53): r = 255.0.
// - d >= 17: x >= 289 * 2^-62 > 1.1 * 2^-54, so e^-x rounds to 1 - 2^-53 or
//   less, and 255 * (1 - 2^-53) rounds to 255 - 2^-45: r < 255 -> 254.
// - d = 16: x is 2^-54, the rounding midpoint itself: 254 or 255.
// - Up to d = 170, x <= 28900 * 2^-62 = 6.3e-15: r > 255 - 1.7e-12, never below 254.
TEST_P(WideLumaBell, EntriesAre255NearTheCenterAnd254Elsewhere)
{
    const auto luma = BuildWeightTables({170, GetParam(), 5, 8}).luma;
    for (int v = 0; v < LumaTableSize; ++v) {
        SCOPED_TRACE(testing::Message() << "LumaTable[" << v << "]");
        const int d = std::abs(v - 170);
        if (d <= 15) {
            EXPECT_EQ(luma[v], 255);
        } else if (d >= 17) {
            EXPECT_EQ(luma[v], 254);
        } else {
            EXPECT_TRUE(luma[v] == 254 || luma[v] == 255) << int{luma[v]};
        }
    }
}

INSTANTIATE_TEST_SUITE_P(WeightTables, WideLumaBell, testing::Values(Min32, Max32));

}  // namespace
