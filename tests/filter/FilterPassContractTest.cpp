// What the image job relies on from both passes: which bytes of the strip
// and the output change, and that nothing outside the strip is read or
// written, small strips included. Each filter is made for exactly the strip's
// rows, so that the sanitizers see any access past its own memory.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tests/filter/FilterTestSupport.h"

namespace {

using filtertest::FilterPass;
using filtertest::RandomStrip;
using filtertest::Strip;

constexpr std::size_t Tail = 48;
constexpr std::uint8_t OutputMarker = 0xA5;
constexpr std::uint8_t StripTailMarker = 0x3C;

struct StripSize {
    int W;
    int R;
};

const StripSize Sizes[] = {{5, 7}, {8, 9}, {7, 68}, {6, 5}, {4, 10}, {3, 8}, {2, 6}, {1, 5}, {9, 11}};

bool IsContextRow(int y, int R)
{
    return y < 2 || y > R - 3;
}

class PassContract : public testing::TestWithParam<FilterPass> {};

TEST_P(PassContract, OnlyTheInnerRowsOfStripAndOutputChange)
{
    for (const StripSize size : Sizes)
        for (const int dpi300 : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "W=" << size.W << " R=" << size.R << " dpi300=" << dpi300);
            const std::size_t samples = static_cast<std::size_t>(3) * size.W * size.R;
            Strip strip = RandomStrip(size.W, size.R, 1000u + size.W * 100u + size.R, Tail);
            for (std::size_t i = samples; i < strip.bytes.size(); ++i)
                strip.bytes[i] = StripTailMarker;
            const Strip before = strip;
            Strip output(size.W, size.R, OutputMarker, Tail);

            filtertest::RunPass(GetParam(), filtertest::StartTables(), strip, output, dpi300 != 0);

            for (int y = 0; y < size.R; ++y)
                for (int x = 0; x < size.W; ++x)
                    for (int c = 0; c < 3; ++c) {
                        if (!IsContextRow(y, size.R))
                            continue;
                        ASSERT_EQ(output.at(y, x, c), OutputMarker) << "output y=" << y << " x=" << x << " c=" << c;
                        ASSERT_EQ(strip.at(y, x, c), before.at(y, x, c)) << "strip y=" << y << " x=" << x << " c=" << c;
                    }
            for (std::size_t i = samples; i < samples + Tail; ++i) {
                ASSERT_EQ(output.bytes[i], OutputMarker) << "output byte " << i;
                ASSERT_EQ(strip.bytes[i], StripTailMarker) << "strip byte " << i;
            }
        }
}

TEST_P(PassContract, NothingPastTheStripIsRead)
{
    // The same strip filtered twice, once with zeros past its end and once
    // with large values there: a read past the end would make the two
    // results differ.
    for (const StripSize size : Sizes) {
        SCOPED_TRACE(testing::Message() << "W=" << size.W << " R=" << size.R);
        const std::size_t samples = static_cast<std::size_t>(3) * size.W * size.R;
        std::vector<Strip> strips;
        std::vector<Strip> outputs;
        for (const int fill : {0, 255}) {
            Strip strip = RandomStrip(size.W, size.R, 77u + size.W + size.R, Tail);
            for (std::size_t i = samples; i < strip.bytes.size(); ++i)
                strip.bytes[i] = static_cast<std::uint8_t>(fill);
            Strip output(size.W, size.R, 0, 0);
            filtertest::RunPass(GetParam(), filtertest::StartTables(), strip, output, true);
            strip.bytes.resize(samples);
            strips.push_back(strip);
            outputs.push_back(output);
        }
        EXPECT_EQ(strips[0].bytes, strips[1].bytes);
        EXPECT_EQ(outputs[0].bytes, outputs[1].bytes);
    }
}

TEST_P(PassContract, StripsOfFourRowsOrFewerChangeNothing)
{
    for (const int W : {5, 1, 8})
        for (const int R : {0, 1, 2, 3, 4}) {
            SCOPED_TRACE(testing::Message() << "W=" << W << " R=" << R);
            Strip strip = RandomStrip(W, R, 5u + R, Tail);
            const Strip before = strip;
            Strip output(W, R, OutputMarker, Tail);
            filtertest::RunPass(GetParam(), filtertest::StartTables(), strip, output);
            EXPECT_EQ(strip.bytes, before.bytes);
            EXPECT_EQ(output.bytes, std::vector<std::uint8_t>(output.bytes.size(), OutputMarker));
        }
}

INSTANTIATE_TEST_SUITE_P(FilterPasses, PassContract, testing::ValuesIn(filtertest::EveryPass()),
                         filtertest::PassCaseName);

}  // namespace
