// The paper test: which pixels lie near bare paper, on small pictures whose
// flags follow from the rules by hand, and the weights it raises near paper,
// with the row loops of every level this CPU runs.
#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

#include "filter/FilterForm.h"
#include "filter/MeasuredRows.h"
#include "filter/NearPaper.h"

namespace {

// The row loops of every level this CPU runs.
std::vector<const measured::Rows*> Levels()
{
    std::vector<const measured::Rows*> levels;
    for (const FilterForm form : {FilterForm::Portable, FilterForm::Avx2, FilterForm::Avx512})
        if (FilterFormSupported(form))
            levels.push_back(measured::RowsFor(form));
    return levels;
}

// The flags of every row of a grey picture given as rows of samples, one
// digit a pixel; a row that gets none (the walk's first and last) is left
// empty.
std::vector<std::string> FlagsOf(const std::vector<std::vector<std::uint8_t>>& picture, const PaperShape& shape,
                                 const measured::Rows& loops)
{
    NearPaper test(shape, loops);
    std::vector<std::string> flags(picture.size());
    // The walk starts its lag above the first row and ends its lag below the
    // last, rows past the picture repeating its first and last.
    const int lag = test.Lag(), height = static_cast<int>(picture.size());
    for (int r = -lag; r < height + lag; ++r) {
        const auto& row = picture[static_cast<std::size_t>(std::clamp(r, 0, height - 1))];
        if (test.Put(row.data())) {
            std::string text;
            for (int x = 0; x < shape.width; ++x)
                text += static_cast<char>('0' + test.Flag(x));
            flags[static_cast<std::size_t>(r - lag)] = text;
        }
    }
    return flags;
}

PaperShape GreyShape(int width, int window, int reach)
{
    PaperShape shape;
    shape.width = width;
    shape.channels = 1;
    shape.window = window;
    shape.reach = reach;
    shape.flatness = 24;
    shape.level = 144 * 257;
    return shape;
}

TEST(NearPaper, FlagsPixelsWithinReachOfFlatLightWindows)
{
    // Columns 0-9 hold the paper row's samples, 10-19 a screen (0 and 240
    // by turns). Window 3: its centre is flat paper at columns 0-8 (column
    // 0's window repeats it); within reach 2 of those: columns 0-10.
    struct Case {
        const char* name;
        std::uint8_t paperA, paperB;  // the paper's columns take these by turns
        const char* flags;
    };
    const Case cases[] = {
        {"white paper", 240, 240, "11111111111000000000"},
        // A range of 23 is flat, 24 is not.
        {"paper within the flatness", 231, 254, "11111111111000000000"},
        {"paper at the flatness", 230, 254, "00000000000000000000"},
        // Flat, but darker than paper is (144).
        {"a flat grey tint", 143, 143, "00000000000000000000"},
        {"paper at its least level", 144, 144, "11111111111000000000"},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> row(20);
        for (int x = 0; x < 20; ++x)
            row[x] = x < 10 ? (x % 2 ? c.paperB : c.paperA) : (x % 2 ? 240 : 0);
        for (const measured::Rows* loops : Levels()) {
            const std::vector<std::string> flags =
                FlagsOf(std::vector<std::vector<std::uint8_t>>(6, row), GreyShape(20, 3, 2), *loops);
            for (const std::string& got : flags)
                EXPECT_EQ(got, c.flags) << c.name;
        }
    }
}

TEST(NearPaper, ReachesDownTheColumnsAndRepeatsTheEnds)
{
    // Rows 0-5 a screen, rows 6-13 paper. Window 3: flat from row 7 on
    // (row 13's window repeats the last row); reach 2: near from row 5 on;
    // a far reach of 4 flags rows 3 and 4 apart. The walk's first and last
    // rows stand for the rows beyond the picture.
    std::vector<std::vector<std::uint8_t>> picture;
    for (int y = 0; y < 14; ++y) {
        std::vector<std::uint8_t> row(8);
        for (int x = 0; x < 8; ++x)
            row[x] = y >= 6 ? 250 : ((x + y) % 2 ? 250 : 30);
        picture.push_back(row);
    }
    struct Case {
        int farReach;
        const char* rows;  // each row's flag, rows 0 to 13
    };
    for (const Case& c : {Case{0, "00000111111111"}, Case{2, "00000111111111"}, Case{4, "00022111111111"}}) {
        PaperShape shape = GreyShape(8, 3, 2);
        shape.farReach = c.farReach;
        for (const measured::Rows* loops : Levels()) {
            const std::vector<std::string> flags = FlagsOf(picture, shape, *loops);
            for (int y = 0; y < 14; ++y)
                EXPECT_EQ(flags[y], std::string(8, c.rows[y])) << "far reach " << c.farReach << ", row " << y;
        }
    }
}

TEST(NearPaper, FlagsTheFarReachApartAlongTheRow)
{
    // Columns 0-9 paper, 10-19 a screen: flat centres at columns 0-8; near
    // (reach 2): columns 0-10; far (reach 5): 11-13.
    std::vector<std::uint8_t> row(20);
    for (int x = 0; x < 20; ++x)
        row[x] = x < 10 || x % 2 ? 240 : 0;
    PaperShape shape = GreyShape(20, 3, 2);
    shape.farReach = 5;
    for (const measured::Rows* loops : Levels())
        for (const std::string& got : FlagsOf(std::vector<std::vector<std::uint8_t>>(6, row), shape, *loops))
            EXPECT_EQ(got, "11111111111222000000");
}

TEST(NearPaper, ReachesAcrossTheWordsOfItsBitRows)
{
    // A block of paper in a screen (0 and 240 by turns); window 3: the flat
    // centres are the block's inside but its outermost pixels. Near: within
    // reach of one of those, along the row and down the column; 2: only
    // within the far reach. The reaches take the flags across the words of
    // 64 pixels that hold them, some by more than a word.
    struct Case {
        int width, first, end;  // the block's columns
        int reach, farReach;
    };
    const Case cases[] = {{300, 100, 110, 70, 0}, {300, 150, 153, 64, 130}, {129, 60, 70, 1, 63}, {64, 30, 33, 0, 40},
                          {200, 2, 190, 3, 5},    {257, 250, 257, 128, 0},  {192, 0, 12, 65, 127}};
    constexpr int Height = 12, Top = 4, Bottom = 8;  // the block's rows
    for (const Case& c : cases) {
        std::vector<std::vector<std::uint8_t>> picture;
        for (int y = 0; y < Height; ++y) {
            std::vector<std::uint8_t> row(c.width);
            for (int x = 0; x < c.width; ++x) {
                const bool paper = x >= c.first && x < c.end && y >= Top && y < Bottom;
                row[x] = paper || (x + y) % 2 ? 240 : 0;
            }
            picture.push_back(row);
        }
        // The flat centres: rows Top + 1 to Bottom - 2; columns first + 1 to
        // end - 2, where a block at the picture's end repeats its end column.
        const int firstCentre = c.first == 0 ? 0 : c.first + 1;
        const int lastCentre = c.end == c.width ? c.width - 1 : c.end - 2;
        const auto within = [&](int x, int y, int reach) {
            return x >= firstCentre - reach && x <= lastCentre + reach && y >= Top + 1 - reach &&
                   y <= Bottom - 2 + reach;
        };
        PaperShape shape = GreyShape(c.width, 3, c.reach);
        shape.farReach = c.farReach;
        for (const measured::Rows* loops : Levels()) {
            const std::vector<std::string> flags = FlagsOf(picture, shape, *loops);
            for (int y = 0; y < Height; ++y) {
                std::string expected;
                for (int x = 0; x < c.width; ++x)
                    expected += within(x, y, c.reach) ? '1' : within(x, y, c.farReach) ? '2' : '0';
                EXPECT_EQ(flags[y], expected) << "width " << c.width << ", block " << c.first << " to " << c.end
                                              << ", reach " << c.reach << ", far " << c.farReach << ", row " << y;
            }
        }
    }
}

TEST(NearPaper, FlagsDoNotDependOnALevelEveryPixelPasses)
{
    // Every sample of these pictures is 2 or more, so at the levels 0 and 2
    // every pixel is light and the flags are those of the flatness alone:
    // the same at both, though the values are kept apart from the
    // luminance at the least level and in bytes at the other (luminance
    // less 1, white's 256 the largest byte).
    std::mt19937 random(5);
    const auto uniform = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    for (int trial = 0; trial < 40; ++trial) {
        PaperShape shape = GreyShape(uniform(1, 150), 2 * uniform(0, 3) + 1, uniform(0, 5));
        shape.channels = trial % 2 ? 3 : 1;
        shape.farReach = uniform(0, 9);
        shape.flatness = uniform(1, 300);
        std::vector<std::vector<std::uint8_t>> picture(uniform(1, 30));
        const int spread = uniform(1, 40), middle = uniform(2 + spread, 255 + spread);
        for (auto& row : picture) {
            row.resize(static_cast<std::size_t>(shape.width) * shape.channels);
            for (auto& v : row)
                v = static_cast<std::uint8_t>(std::clamp(middle + uniform(-spread, spread), 2, 255));
        }
        PaperShape atZero = shape, atTwo = shape;
        atZero.level = 0;
        atTwo.level = 2 * 257;
        for (const measured::Rows* loops : Levels())
            EXPECT_EQ(FlagsOf(picture, atZero, *loops), FlagsOf(picture, atTwo, *loops))
                << "width " << shape.width << " x " << shape.channels << ", window " << shape.window << ", reach "
                << shape.reach << " and " << shape.farReach << ", flatness " << shape.flatness;
    }
}

TEST(NearPaper, PaperIsLightInEveryChannel)
{
    // Blue, green, red. A flat yellow (no blue) is light enough in
    // luminance but is a solid tint, no paper; light grey-blue paper is.
    PaperShape shape = GreyShape(6, 3, 1);
    shape.channels = 3;
    const auto flagsOf = [&](std::uint8_t b, std::uint8_t g, std::uint8_t r) {
        std::vector<std::uint8_t> row(6 * 3);
        for (std::size_t x = 0; x < 6; ++x) {
            row[3 * x] = b;
            row[3 * x + 1] = g;
            row[3 * x + 2] = r;
        }
        NearPaper test(shape, *measured::RowsFor(FilterForm::Portable));
        std::string text;
        for (int k = 0; k < 2 * test.Lag() + 1; ++k)
            if (test.Put(row.data()))
                for (int x = 0; x < 6; ++x)
                    text += test.Flag(x) ? '1' : '0';
        return text;
    };
    EXPECT_EQ(flagsOf(40, 250, 250), "000000");
    EXPECT_EQ(flagsOf(235, 228, 220), "111111");
}

TEST(NearPaper, RaisesTheWeightsNearPaperByContrastAndRidge)
{
    // Three low-pass rows of one channel, reach 2 samples; table near paper
    // (flag 1): 0 up to contrast 15, 256 from 30 (8-bit contrasts, the
    // samples 16-bit); within the far reach (flag 2): 0 up to 40, 256 from 80.
    std::vector<std::uint16_t> table(512);
    for (int k = 0; k < 256; ++k) {
        table[k] = k <= 15 ? 0 : k >= 30 ? 256 : static_cast<std::uint16_t>((256 * (k - 15) + 7) / 15);
        table[256 + k] = k <= 40 ? 0 : k >= 80 ? 256 : static_cast<std::uint16_t>((256 * (k - 40) + 20) / 40);
    }
    const auto level = [](int v) { return static_cast<std::uint16_t>(v * 257); };
    // A dark stroke at column 4 of the middle row, two samples of margin.
    std::vector<std::uint16_t> mid(14, level(200));
    mid[2 + 4] = level(140);
    std::vector<std::uint16_t> above(10, level(200)), below(10, level(200));
    below[8] = level(160);  // 40 levels down the column at column 8
    // Flags 1 near paper, 2 only within the far reach, as bit rows.
    const int flags[10] = {2, 1, 1, 1, 1, 1, 2, 1, 0, 1};
    measured::BitWord near[1] = {}, far[1] = {};
    for (int x = 0; x < 10; ++x) {
        near[0] |= measured::BitWord{flags[x] == 1} << x;
        far[0] |= measured::BitWord{flags[x] != 0} << x;
    }
    // Column 4: the ridge, |2 x 140 - 200 - 200| / 2 = 60 levels: 256.
    // Column 2: 60 across: 256; column 6 the same, but only within the far
    // reach: (256 x 20 + 20) / 40 = 128. Column 8: 40 down the column, but
    // not near paper: stays. Elsewhere no contrast: the weight stays.
    const std::vector<std::uint16_t> expected = {100, 100, 256, 100, 256, 100, 128, 100, 100, 100};
    for (const measured::Rows* loops : Levels()) {
        std::vector<std::uint16_t> weight(10, 100), contrast(10);
        loops->paperWeights(above.data(), mid.data() + 2, below.data(), 2, 10, 1, table.data(), near, far,
                            contrast.data(), weight.data());
        EXPECT_EQ(weight, expected);
    }
}

}  // namespace
