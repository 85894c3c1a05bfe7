// The measured descreen's row loops that a level writes in its own way, at
// every level this CPU runs, against the arithmetic they stand for, over
// widths around the loops' blocks and their tails.
#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <vector>

#include "filter/FilterForm.h"
#include "filter/MeasuredRows.h"

namespace {

struct Level {
    FilterForm form;
    const measured::Rows* rows;
};

std::vector<Level> Levels()
{
    std::vector<Level> levels;
    for (const FilterForm form : {FilterForm::Portable, FilterForm::Avx2, FilterForm::Avx512})
        if (FilterFormSupported(form))
            levels.push_back({form, measured::RowsFor(form)});
    return levels;
}

// Widths below, at and past the blocks of 16, 32 and 64 samples, of one and
// of three channels.
constexpr int Widths[] = {1, 2, 3, 5, 10, 11, 21, 22, 31, 32, 33, 63, 64, 65, 100, 129, 300};

// Bytes at both ends of the range, and between.
std::vector<std::uint8_t> RowOf(std::mt19937& random, std::size_t count, int kind)
{
    std::uniform_int_distribution<int> uniform(0, 255);
    std::vector<std::uint8_t> row(count);
    for (std::size_t k = 0; k < count; ++k)
        row[k] = static_cast<std::uint8_t>(kind == 0 ? 255 : kind == 1 ? (k % 2 ? 255 : 0) : uniform(random));
    return row;
}

// The box along a row of bytes as written: each sample widened (v * 257),
// the first and last pixel repeated reach times, out[k] the rounded mean of
// the window samples from k on, every `channels` samples.
std::vector<std::uint16_t> BoxAlongByHand(const std::vector<std::uint8_t>& row, int width, int channels, int reach,
                                          int window)
{
    const auto at = [&](int p, int c) {
        const int x = std::clamp(p - reach, 0, width - 1);
        return 257 * row[static_cast<std::size_t>(x) * channels + c];
    };
    const int pixels = width + 2 * reach - (window - 1);
    std::vector<std::uint16_t> out(static_cast<std::size_t>(pixels) * channels);
    const float reciprocal = 1.0f / static_cast<float>(window);
    for (int p = 0; p < pixels; ++p)
        for (int c = 0; c < channels; ++c) {
            int sum = 0;
            for (int j = 0; j < window; ++j)
                sum += at(p + j, c);
            out[static_cast<std::size_t>(p) * channels + c] = measured::BoxMean(sum, reciprocal);
        }
    return out;
}

TEST(MeasuredRows, TheFirstBoxAlongARowOfBytesIsTheWidenedRowsBox)
{
    std::mt19937 random(41);
    for (const Level& level : Levels())
        for (const int width : Widths)
            for (const int channels : {1, 3})
                for (const int window : {1, 3, 7, 9, 13, 15, 31})
                    for (const int more : {0, 5})
                        for (int kind = 0; kind < 3; ++kind) {
                            const int reach = (window - 1) / 2 + more;
                            const auto row = RowOf(random, static_cast<std::size_t>(width) * channels, kind);
                            const std::vector<std::uint16_t> expected =
                                BoxAlongByHand(row, width, channels, reach, window);
                            const std::size_t padded =
                                static_cast<std::size_t>(width + 2 * reach) * channels + measured::RowSlack;
                            // Past the row's end nothing is written.
                            std::vector<std::uint16_t> scratch(padded),
                                out(expected.size() + measured::RowSlack, 0xBEEF);
                            std::vector<std::uint32_t> prefix(padded + channels);
                            level.rows->boxAlongBytes(row.data(), width, channels, reach, window,
                                                      1.0f / static_cast<float>(window), scratch.data(),
                                                      prefix.data(), out.data());
                            std::vector<std::uint16_t> wanted = expected;
                            wanted.resize(out.size(), 0xBEEF);
                            EXPECT_EQ(out, wanted)
                                << FilterFormName(level.form) << ": width " << width << ", " << channels
                                << " channels, window " << window << ", reach " << reach << ", kind " << kind;
                            if (HasFailure())
                                return;
                        }
}

}  // namespace
