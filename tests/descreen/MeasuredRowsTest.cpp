// The measured descreen's row loops that a level writes in its own way, at
// every level this CPU runs, against the arithmetic they stand for, over
// widths around the loops' blocks and their tails.
#include <algorithm>
#include <array>
#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <vector>

#include "filter/FilterForm.h"
#include "filter/MeasuredRows.h"

namespace {

// Pairs a level's row loops with its form, so that a failed check can name the level that failed.
// The loops' table is only pointed to, and nothing here frees it.
struct Level {
    FilterForm form;
    const measured::Rows* rows;
};

// Asks for a level's loops only after FilterFormSupported has passed it, as loops built on
// instructions the CPU lacks could not run. The portable level is in the list too, so it is held
// to the arithmetic by hand like the others.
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
    // Drawn from for kind 2 only: kinds 0 and 1 leave the generator where it was.
    std::uniform_int_distribution<int> uniform(0, 255);
    std::vector<std::uint8_t> row(count);
    // Kind 0 is all 255, kind 1 is 0 and 255 by turns, the others are random. The turns go by
    // sample, not by pixel; as 1 and 3 channels are both odd, each channel still alternates from
    // pixel to pixel (with three channels, channel 0 takes samples 0, 3, 6: 0, 255, 0).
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
    // Here p counts pixels from the start of the padded row, so p - reach is the pixel in the row
    // itself. With width 5 and reach 3, p from 0 to 3 reads pixel 0, p = 7 reads pixel 4, and p
    // from 8 to 10 repeats pixel 4.
    const auto at = [&](int p, int c) {
        const int x = std::clamp(p - reach, 0, width - 1);
        return 257 * row[static_cast<std::size_t>(x) * channels + c];
    };
    // The number of whole windows that fit in the padded row. Width 10, window 7 and reach 3 give
    // 10 + 6 - 6 = 10 pixels; reach 8 gives 20.
    const int pixels = width + 2 * reach - (window - 1);
    std::vector<std::uint16_t> out(static_cast<std::size_t>(pixels) * channels);
    // The same float expression as the reciprocal handed to the loops. The results are compared
    // exactly, so both sides must start from the same rounded value.
    const float reciprocal = 1.0f / static_cast<float>(window);
    for (int p = 0; p < pixels; ++p)
        for (int c = 0; c < channels; ++c) {
            // An int is wide enough: the longest window used, 31 samples of 65535, sums to
            // 2031585.
            int sum = 0;
            for (int j = 0; j < window; ++j)
                sum += at(p + j, c);
            // The rounding is BoxMean's own, so the loops are held to that function bit for bit
            // and not to a mean rounded some other way.
            out[static_cast<std::size_t>(p) * channels + c] = measured::BoxMean(sum, reciprocal);
        }
    return out;
}

// The generator is seeded once and runs on through all the cases, so the levels get different
// random rows. That does no harm, as each result is checked against its own row's arithmetic and
// not against another level's.
TEST(MeasuredRows, TheFirstBoxAlongARowOfBytesIsTheWidenedRowsBox)
{
    std::mt19937 random(41);
    for (const Level& level : Levels())
        for (const int width : Widths)
            for (const int channels : {1, 3})
                for (const int window : {1, 3, 7, 9, 13, 15, 31})
                    for (const int more : {0, 5})
                        for (int kind = 0; kind < 3; ++kind) {
                            // Half the window on each side gives one output pixel for each input
                            // pixel, the windows being odd. The 5 more widen the output by 5
                            // pixels at each end: window 7 has reach 3 or 8, for width or width +
                            // 10 pixels.
                            const int reach = (window - 1) / 2 + more;
                            const auto row = RowOf(random, static_cast<std::size_t>(width) * channels, kind);
                            const std::vector<std::uint16_t> expected =
                                BoxAlongByHand(row, width, channels, reach, window);
                            // Room for the row with its repeated ends, and RowSlack samples more.
                            // The prefix row below is longer again by one pixel, that is by
                            // `channels` entries.
                            const std::size_t padded =
                                static_cast<std::size_t>(width + 2 * reach) * channels + measured::RowSlack;
                            // Past the row's end nothing is written.
                            std::vector<std::uint16_t> scratch(padded),
                                out(expected.size() + measured::RowSlack, 0xBEEF);
                            std::vector<std::uint32_t> prefix(padded + channels);
                            level.rows->boxAlongBytes(row.data(), width, channels, reach, window,
                                                      1.0f / static_cast<float>(window), scratch.data(), prefix.data(),
                                                      out.data());
                            // The expected samples followed by the filler that out began with, so
                            // that one comparison checks both the means and that the slack after
                            // them was left alone.
                            std::vector<std::uint16_t> wanted = expected;
                            wanted.resize(out.size(), 0xBEEF);
                            EXPECT_EQ(out, wanted)
                                << FilterFormName(level.form) << ": width " << width << ", " << channels
                                << " channels, window " << window << ", reach " << reach << ", kind " << kind;
                            // EXPECT_EQ lets the test go on, so without this one broken loop would
                            // report a failure for case after case.
                            if (HasFailure())
                                return;
                        }
}

// A box along a row of 16-bit samples as written: out[k] the rounded mean
// of in[k], in[k + step], ... in[k + (window - 1) step], for short boxes and
// long, over samples at both ends of the range.
TEST(MeasuredRows, ABoxAlongARowIsItsWindowsMean)
{
    std::mt19937 random(45);
    for (const Level& level : Levels())
        for (const int width : Widths)
            for (const int step : {1, 3})
                for (const int window : {1, 2, 3, 4, 5, 6, 7, 8, 9, 15, 31}) {
                    const std::size_t count = static_cast<std::size_t>(width) * step;
                    // The last output, k = count - 1, reads up to in[count - 1 + (window - 1) *
                    // step]. With width 10, step 3 and window 7, count is 30 and the last sample
                    // read is 29 + 18 = 47, so length is 48.
                    const std::size_t length = count + static_cast<std::size_t>(window - 1) * step;
                    std::uniform_int_distribution<int> sample(0, 65535);
                    // The slack after length stays zero and has no part in the expected means.
                    std::vector<std::uint16_t> in(length + measured::RowSlack);
                    for (std::size_t k = 0; k < length; ++k)
                        in[k] = static_cast<std::uint16_t>(k % 5 == 0 ? 65535 : sample(random));
                    const float reciprocal = 1.0f / static_cast<float>(window);
                    std::vector<std::uint16_t> expected(count + measured::RowSlack, 0xBEEF);
                    for (std::size_t k = 0; k < count; ++k) {
                        std::int32_t sum = 0;
                        for (int j = 0; j < window; ++j)
                            sum += in[k + static_cast<std::size_t>(j) * step];
                        expected[k] = measured::BoxMean(sum, reciprocal);
                    }
                    // Past the row's end nothing is written.
                    std::vector<std::uint16_t> out(expected.size(), 0xBEEF);
                    // One step longer than the input row, as the prefix row of the test above is
                    // one pixel longer than its padded row.
                    std::vector<std::uint32_t> scratch(length + step + measured::RowSlack);
                    // Unlike boxAlongBytes, this loop is given no reach: the row must already hold
                    // the window - 1 further pixels that the last outputs read.
                    level.rows->boxAlong(in.data(), static_cast<measured::Index>(count), window, step, reciprocal,
                                         scratch.data(), out.data());
                    EXPECT_EQ(out, expected) << FilterFormName(level.form) << ": " << count << " samples, window "
                                             << window << ", step " << step;
                    if (HasFailure())
                        return;
                }
}

// One step of a box down the columns as written: s = sums + enter, the
// output BoxMean(s), sums s - leave; for boxes up to the largest, their
// sums up to the most their samples give (near 2^23).
TEST(MeasuredRows, AStepOfABoxDownTheColumnsIsItsSumsMean)
{
    std::mt19937 random(42);
    for (const Level& level : Levels())
        for (const int width : Widths)
            for (const int channels : {1, 3})
                for (const int window : {1, 3, 7, 31, 127, 128, 129, 131}) {
                    const std::size_t count = static_cast<std::size_t>(width) * channels;
                    // Before a step the running sum holds window - 1 samples, hence its upper
                    // bound; the entering sample makes it window * 65535 at most. For window 128
                    // that is 8388480, just under 2^23 = 8388608, and for 129 it is 8454015, just
                    // over, so the windows lie on both sides of that power. With window 1 the sum
                    // before the step can only be 0.
                    std::uniform_int_distribution<int> sample(0, 65535), sum(0, (window - 1) * 65535);
                    std::vector<std::int32_t> sums(count), expectedSums(count);
                    std::vector<std::uint16_t> enter(count), leave(count), expected(count);
                    const float reciprocal = 1.0f / static_cast<float>(window);
                    for (std::size_t k = 0; k < count; ++k) {
                        // Every other sum at the top of its range.
                        sums[k] = k % 2 ? (window - 1) * 65535 : sum(random);
                        // At odd k the full sum meets a full entering sample, which gives the
                        // largest sum the window allows.
                        enter[k] = static_cast<std::uint16_t>(k % 2 ? 65535 : sample(random));
                        // Drawn without regard to the sum, so the sum left over may fall below
                        // zero: with window 1, 100 entering and 300 leaving gives -200. The sums
                        // are signed and must come out exactly so.
                        leave[k] = static_cast<std::uint16_t>(sample(random));
                        const std::int32_t s = sums[k] + enter[k];
                        expected[k] = measured::BoxMean(s, reciprocal);
                        expectedSums[k] = s - leave[k];
                    }
                    std::vector<std::uint16_t> out(count);
                    // The sums are updated in place, which is why the expected ones were worked
                    // out beforehand. No row here has slack, so the loop has to keep its reads and
                    // writes within count samples at every width.
                    level.rows->boxDown(sums.data(), enter.data(), leave.data(), reciprocal, out.data(),
                                        static_cast<measured::Index>(count));
                    EXPECT_EQ(out, expected)
                        << FilterFormName(level.form) << ": " << count << " samples, window " << window;
                    EXPECT_EQ(sums, expectedSums)
                        << FilterFormName(level.form) << ": " << count << " samples, window " << window;
                    if (HasFailure())
                        return;
                }
}

// The three boxes down the columns in one walk: each box's step as
// written, its output the next box's entering row, for boxes alike and
// unlike, up to the largest.
TEST(MeasuredRows, TheThreeBoxesDownTheColumnsAreTheirStepsInTurn)
{
    std::mt19937 random(44);
    // Holds the windows in the order the boxes are applied, wrapped in a struct so that a braced
    // list of such triples can be looped over.
    struct Boxes {
        int windows[3];
    };
    for (const Level& level : Levels())
        for (const int width : Widths)
            for (const int channels : {1, 3})
                for (const Boxes boxes :
                     {Boxes{{7, 7, 7}}, Boxes{{5, 7, 9}}, Boxes{{1, 3, 128}}, Boxes{{129, 131, 3}}}) {
                    const std::size_t count = static_cast<std::size_t>(width) * channels;
                    std::uniform_int_distribution<int> sample(0, 65535);
                    std::vector<std::int32_t> sums[3];
                    std::vector<std::uint16_t> leave[3], out[3], expected[3];
                    float reciprocals[3];
                    std::vector<std::uint16_t> enter(count);
                    for (auto& v : enter)
                        v = static_cast<std::uint16_t>(sample(random));
                    std::vector<std::int32_t> expectedSums[3];
                    // The row entering the current box by hand: first the input, then the expected
                    // output of the box before. Taking the expected row and not the loop's own
                    // keeps the later boxes' expectations free of any error in the loops.
                    const std::uint16_t* entering = enter.data();
                    for (int b = 0; b < 3; ++b) {
                        const int window = boxes.windows[b];
                        reciprocals[b] = 1.0f / static_cast<float>(window);
                        std::uniform_int_distribution<int> sum(0, (window - 1) * 65535);
                        sums[b].resize(count);
                        leave[b].resize(count);
                        out[b].resize(count);
                        expected[b].resize(count);
                        expectedSums[b].resize(count);
                        for (std::size_t k = 0; k < count; ++k) {
                            sums[b][k] = sum(random);
                            leave[b][k] = static_cast<std::uint16_t>(sample(random));
                            const std::int32_t s = sums[b][k] + entering[k];
                            expected[b][k] = measured::BoxMean(s, reciprocals[b]);
                            expectedSums[b][k] = s - leave[b][k];
                        }
                        // The pointer stays good through the next turn, since that turn resizes
                        // only its own box's vectors.
                        entering = expected[b].data();
                    }
                    std::int32_t* sumRows[3] = {sums[0].data(), sums[1].data(), sums[2].data()};
                    const std::uint16_t* leaveRows[3] = {leave[0].data(), leave[1].data(), leave[2].data()};
                    std::uint16_t* outRows[3] = {out[0].data(), out[1].data(), out[2].data()};
                    // Only the first box is given its entering row; the second and third have to
                    // take theirs from the output rows of the walk itself. All three rows of sums
                    // are updated in place.
                    level.rows->boxesDown(sumRows, enter.data(), leaveRows, reciprocals, outRows,
                                          static_cast<measured::Index>(count));
                    for (int b = 0; b < 3; ++b) {
                        EXPECT_EQ(out[b], expected[b]) << FilterFormName(level.form) << ": " << count
                                                       << " samples, box " << b << " of " << boxes.windows[b];
                        EXPECT_EQ(sums[b], expectedSums[b]) << FilterFormName(level.form) << ": " << count
                                                            << " samples, box " << b << " of " << boxes.windows[b];
                    }
                    if (HasFailure())
                        return;
                }
}

// Every sum that boxes of 3, 7 and 25 samples can have, and the top
// million of the largest box whose means a level takes without converting
// the sums: the same means.
TEST(MeasuredRows, EverySumOfABoxDownTheColumnsGivesItsMean)
{
    for (const Level& level : Levels())
        for (const int window : {3, 7, 25, 128}) {
            // For 3, 7 and 25 the sums run from 0 to window * 65535, for window 3 that is 196606
            // of them. For 128 they run from 8388480 - 1048576 = 7339904 to the top, which keeps
            // the vectors to about a million entries.
            const std::int32_t top = window * 65535, first = window == 128 ? top - (1 << 20) : 0;
            const std::size_t count = static_cast<std::size_t>(top - first + 1);
            std::vector<std::int32_t> sums(count);
            // The row of zeros serves as both the entering and the leaving row, so the sum
            // averaged is sums[k] itself.
            std::vector<std::uint16_t> none(count), out(count), expected(count);
            const float reciprocal = 1.0f / static_cast<float>(window);
            for (std::size_t k = 0; k < count; ++k) {
                // Each position in the row stands for one sum, so a single call covers the whole
                // range.
                sums[k] = first + static_cast<std::int32_t>(k);
                expected[k] = measured::BoxMean(sums[k], reciprocal);
            }
            level.rows->boxDown(sums.data(), none.data(), none.data(), reciprocal, out.data(),
                                static_cast<measured::Index>(count));
            EXPECT_EQ(out, expected) << FilterFormName(level.form) << ": window " << window;
        }
}

// An output row's weights and blend, of 8-bit and of 16-bit samples, at
// every level against the plain loops (the portable level's): low-pass
// rows of the full range and of one level, weights of none, some and all of
// the scan, with and without the line weights and the paper test's flags.
template <typename Sample>
void ExpectWeighBlendAsPlain(const Level& level, std::mt19937& random, int width, int channels, int kind)
{
    constexpr int EdgeDistance = 2;
    // In samples, not pixels. Width 10 with 3 channels has reach 6 and stride 30, so a low-pass
    // row holds 42 samples; the loops get a pointer 6 samples in and may look two pixels to either
    // side of any pixel.
    const measured::Index reach = EdgeDistance * channels, stride = static_cast<measured::Index>(width) * channels;
    const int top = sizeof(Sample) == 1 ? 255 : 65535;
    std::uniform_int_distribution<int> word(0, 65535), sample(0, top), weight(0, 256), coin(0, 3);
    std::vector<std::uint16_t> low[3];
    // Kind 0 is random over the full range, kind 1 one flat level and so without contrast, and
    // kind 2 takes only the four values 0, 21845, 43690 and 65535, which makes for steep steps and
    // equal neighbours.
    for (auto& row : low) {
        row.resize(static_cast<std::size_t>(stride + 2 * reach));
        for (auto& v : row)
            v = static_cast<std::uint16_t>(kind == 0 ? word(random) : kind == 1 ? 40000 : 65535 * coin(random) / 3);
    }
    std::vector<Sample> scan(static_cast<std::size_t>(stride));
    for (auto& v : scan)
        v = static_cast<Sample>(kind == 1 ? top * coin(random) / 3 : sample(random));
    std::array<std::uint16_t, 256> table{};
    std::array<std::uint16_t, 512> paperTable{};
    // Except for kind 2, where every entry is 256, the table is a ramp with both ends cut off: 0
    // up to entry 100, 3 at 101, 255 at 185 and 256 from 186 on.
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<std::uint16_t>(kind == 2 ? 256 : std::clamp(3 * (i - 100), 0, 256));
    for (auto& v : paperTable)
        v = static_cast<std::uint16_t>(weight(random));
    // About three in four line weights are 0, so pixels with and without one lie side by side in
    // the same block.
    std::vector<std::uint16_t> line(static_cast<std::size_t>(width));
    for (auto& v : line)
        v = static_cast<std::uint16_t>(coin(random) == 0 ? weight(random) : 0);
    std::vector<measured::BitWord> near(static_cast<std::size_t>(measured::BitWords(width))), far(near.size());
    // The generator gives 32 bits; the product with a 64-bit constant, wrapping at 2^64, spreads
    // them over the upper half of the word as well. About three words in four stay 0. The two rows
    // are drawn apart, so a pixel may have either flag without the other.
    for (std::size_t w = 0; w < near.size(); ++w) {
        near[w] = coin(random) == 0 ? random() * 0x9E3779B97F4A7C15ull : 0;
        far[w] = coin(random) == 0 ? random() * 0xC2B2AE3D27D4EB4Full : 0;
    }
    // Clears the bits past the last pixel: for width 65 only bit 0 of the second word is kept. A
    // width that fills its last word must skip this, since a shift by 0 would make the mask 0 and
    // wipe the whole word.
    if (width % 64 != 0) {
        near.back() &= (measured::BitWord{1} << (width % 64)) - 1;
        far.back() &= (measured::BitWord{1} << (width % 64)) - 1;
    }
    const measured::Rows& plain = *measured::RowsFor(FilterForm::Portable);
    for (const bool lines : {false, true})
        for (const bool paper : {false, true}) {
            std::vector<Sample> want(scan.size()), got(scan.size());
            std::vector<std::uint16_t> contrast(static_cast<std::size_t>(stride)), weights(line.size());
            // Runs one level's loop on the shared inputs. Only the blended samples in out are
            // compared; contrast and weights are rows the loop is handed to work in.
            const auto run = [&](const measured::Rows& rows, std::vector<Sample>& out) {
                // Generic because the 8-bit and 16-bit loops take different sample pointers. A
                // null pointer stands for a part left out; the paper table and its two bit rows
                // are given or left out together.
                const auto blend = [&](auto loop) {
                    loop(low[0].data() + reach, low[1].data() + reach, low[2].data() + reach, reach, width, channels,
                         table.data(), lines ? line.data() : nullptr, paper ? paperTable.data() : nullptr,
                         paper ? near.data() : nullptr, paper ? far.data() : nullptr, scan.data(), contrast.data(),
                         weights.data(), out.data());
                };
                // It has to be if constexpr: the branch not taken would pass this sample type's
                // pointers to the loop for the other one, which does not compile.
                if constexpr (sizeof(Sample) == 1)
                    blend(rows.weighBlend8);
                else
                    blend(rows.weighBlend16);
            };
            run(plain, want);
            run(*level.rows, got);
            EXPECT_EQ(got, want) << FilterFormName(level.form) << ": " << 8 * sizeof(Sample) << "-bit, width " << width
                                 << ", " << channels << " channels, kind " << kind << (lines ? ", lines" : "")
                                 << (paper ? ", paper" : "");
        }
}

// The helper's failed expectations count for the running test, so HasFailure sees them here after
// both sample sizes have been tried. The generator goes in by reference, so each call draws new
// data.
TEST(MeasuredRows, AnOutputRowsWeightsAndBlendAreThePlainLoops)
{
    std::mt19937 random(43);
    for (const Level& level : Levels())
        for (const int width : Widths)
            for (const int channels : {1, 3})
                for (int kind = 0; kind < 3; ++kind) {
                    ExpectWeighBlendAsPlain<std::uint8_t>(level, random, width, channels, kind);
                    ExpectWeighBlendAsPlain<std::uint16_t>(level, random, width, channels, kind);
                    if (HasFailure())
                        return;
                }
}

}  // namespace
