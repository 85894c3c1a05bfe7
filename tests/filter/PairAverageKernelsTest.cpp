// AverageVertical and AverageHorizontal: the mean of the two neighbours at
// distance D (1, or 2 for any nonzero 300-dpi flag), rounded down.
//
// Both kernels are tested through one description: a "line" is a row for
// AverageVertical and a column for AverageHorizontal, and the strip is
// built from whole lines, so the same expectations hold for both.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "filter/Kernels.h"
#include "tests/filter/FilterTestSupport.h"

namespace {

using filtertest::Strip;

constexpr int CrossLength = 3;  // pixels across the lines

struct AverageKernel {
    const char* name;
    void (*run)(const std::uint8_t*, int, int, int, int, std::int32_t*);
    bool linesAreRows;
};

const AverageKernel AverageKernels[] = {
    {"AverageVertical", plain::AverageVertical, true},
    {"AverageHorizontal", plain::AverageHorizontal, false},
};

// A strip of `lines` lines, each CrossLength pixels long.
Strip LineStrip(const AverageKernel& k, int lines)
{
    return k.linesAreRows ? Strip(CrossLength, lines) : Strip(lines, CrossLength);
}

// Sample at position p across line k, channel c.
std::uint8_t& LineSample(const AverageKernel& k, Strip& strip, int line, int p, int c)
{
    return k.linesAreRows ? strip.at(line, p, c) : strip.at(p, line, c);
}

void FillLine(const AverageKernel& k, Strip& strip, int line, std::uint8_t v)
{
    for (int p = 0; p < CrossLength; ++p)
        for (int c = 0; c < 3; ++c)
            LineSample(k, strip, line, p, c) = v;
}

std::vector<std::int32_t> RunKernel(const AverageKernel& k, Strip& strip, int dpi300)
{
    std::vector<std::int32_t> out(strip.size(), -1);
    k.run(strip.data(), strip.W, strip.R, 3, dpi300, out.data());
    return out;
}

std::int32_t LineResult(const AverageKernel& k, const Strip& strip, const std::vector<std::int32_t>& out, int line,
                        int p, int c)
{
    return k.linesAreRows ? out[filtertest::SampleIndex(strip.W, line, p, c)]
                          : out[filtertest::SampleIndex(strip.W, p, line, c)];
}

class PairAverage : public testing::TestWithParam<AverageKernel> {};

struct NeighbourPair {
    std::uint8_t before;
    std::uint8_t after;
    std::int32_t expected;  // (before + after) >> 1
};

TEST_P(PairAverage, HalvesTheNeighbourSumRoundingDown)
{
    const AverageKernel& k = GetParam();
    const NeighbourPair pairs[] = {
        {255, 254, 254},                                             // 509 >> 1
        {254, 255, 254}, {0, 1, 0},                                  // 1 >> 1
        {1, 0, 0},       {255, 255, 255}, {0, 0, 0}, {0, 255, 127},  // 255 >> 1
        {100, 201, 150},                                             // 301 >> 1
    };
    for (const NeighbourPair& pair : pairs) {
        SCOPED_TRACE(testing::Message() << int{pair.before} << " and " << int{pair.after});
        // Five lines; with D = 1 line 2 is made from lines 1 and 3.
        Strip strip = LineStrip(k, 5);
        for (int line = 0; line < 5; ++line)
            FillLine(k, strip, line, 9);
        FillLine(k, strip, 1, pair.before);
        FillLine(k, strip, 3, pair.after);
        const std::vector<std::int32_t> out = RunKernel(k, strip, 0);
        for (int p = 0; p < CrossLength; ++p)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(LineResult(k, strip, out, 2, p, c), pair.expected) << "p=" << p << " c=" << c;
    }
}

TEST_P(PairAverage, FiveLinesUseLines1And3AtDistance1AndLines0And4AtDistance2)
{
    const AverageKernel& k = GetParam();
    // Lines 10, 40, 99, 60, 30: distance 1 gives (40 + 60) >> 1 = 50,
    // distance 2 gives (10 + 30) >> 1 = 20; line 2 itself never counts.
    struct Case {
        int dpi300;
        std::uint8_t lines[5];
        std::int32_t expected;
    };
    const Case cases[] = {
        {0, {10, 40, 99, 60, 30}, 50},  {0, {255, 40, 0, 60, 0}, 50},  // lines 0 and 4 are not read at distance 1
        {1, {10, 40, 99, 60, 30}, 20},  {1, {10, 255, 7, 0, 30}, 20},  // nor lines 1 and 3 at distance 2
        {2, {10, 40, 99, 60, 30}, 20},                                 // any nonzero flag is distance 2
        {-1, {10, 40, 99, 60, 30}, 20}, {INT_MIN, {10, 40, 99, 60, 30}, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "dpi300=" << c.dpi300 << " lines " << int{c.lines[0]} << ","
                                        << int{c.lines[1]} << "," << int{c.lines[2]} << "," << int{c.lines[3]} << ","
                                        << int{c.lines[4]});
        Strip strip = LineStrip(k, 5);
        for (int line = 0; line < 5; ++line)
            FillLine(k, strip, line, c.lines[line]);
        const std::vector<std::int32_t> out = RunKernel(k, strip, c.dpi300);
        for (int p = 0; p < CrossLength; ++p)
            for (int ch = 0; ch < 3; ++ch)
                EXPECT_EQ(LineResult(k, strip, out, 2, p, ch), c.expected);
    }
}

TEST_P(PairAverage, EveryWrittenLineAveragesItsOwnNeighboursPerChannel)
{
    const AverageKernel& k = GetParam();
    // Line j, channel c holds 3j^2 + 20c (at most 3 * 64 + 40 = 232), so
    // (3(j-D)^2 + 3(j+D)^2 + 40c) >> 1 = 3j^2 + 3D^2 + 20c exactly.
    constexpr int Lines = 9;
    for (const int dpi300 : {0, 1}) {
        const int D = dpi300 != 0 ? 2 : 1;
        SCOPED_TRACE(testing::Message() << "D=" << D);
        Strip strip = LineStrip(k, Lines);
        for (int j = 0; j < Lines; ++j)
            for (int p = 0; p < CrossLength; ++p)
                for (int c = 0; c < 3; ++c)
                    LineSample(k, strip, j, p, c) = static_cast<std::uint8_t>(3 * j * j + 20 * c);
        const std::vector<std::int32_t> out = RunKernel(k, strip, dpi300);
        for (int j = 2; j <= Lines - 3; ++j)
            for (int p = 0; p < CrossLength; ++p)
                for (int c = 0; c < 3; ++c)
                    EXPECT_EQ(LineResult(k, strip, out, j, p, c), 3 * j * j + 3 * D * D + 20 * c)
                        << "line " << j << " p=" << p << " c=" << c;
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, PairAverage, testing::ValuesIn(AverageKernels),
                         [](const testing::TestParamInfo<AverageKernel>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
