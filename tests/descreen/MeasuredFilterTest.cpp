// The measured filter's arithmetic and contract: flat areas and line art pass
// unchanged, a screen becomes its mean tone, strips give the bytes of the
// whole picture (each on its own or going on from the last), so do bands of
// columns read and written in place, 8-bit runs are 16-bit runs rounded,
// objects on two threads give the bytes of one after another, and bad
// periods are refused.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <numbers>
#include <random>
#include <thread>
#include <vector>

#include "filter/FilterForm.h"
#include "tests/descreen/DescreenTestSupport.h"

namespace {

// A screened-looking test picture: a smooth ramp, a 2-D cosine screen of
// the given period, a few hard edges and noise, as 8-bit samples.
std::vector<std::uint8_t> BusyPicture(int width, int height, int channels, double period, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> noise(-6, 6);
    std::vector<std::uint8_t> picture;
    picture.reserve(static_cast<std::size_t>(width) * height * channels);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) {
                const double screen = 70 * std::cos(2 * std::numbers::pi * x / period) *
                                      std::cos(2 * std::numbers::pi * (y + 3 * c) / period);
                double v = 60 + 130.0 * x / width + screen;
                if ((x / 37 + y / 23) % 5 == 0)
                    v = 10;  // dark blocks with hard edges
                picture.push_back(static_cast<std::uint8_t>(std::clamp(v + noise(random), 0.0, 255.0)));
            }
    return picture;
}

// Half a page of text on paper (strokes one to three pixels wide on 240),
// beside half of BusyPicture's screen: the paper test has paper to find.
std::vector<std::uint8_t> TextBesideScreen(int width, int height, int channels, double period, unsigned seed)
{
    std::vector<std::uint8_t> picture = BusyPicture(width, height, channels, period, seed);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width / 2; ++x) {
            const bool stroke = (y % 11 < 1 + x % 3 && x % 17 < 9) || (x % 13 < 2 && y % 29 < 15);
            for (int c = 0; c < channels; ++c)
                picture[(static_cast<std::size_t>(y) * width + x) * channels + c] = stroke ? 30 : 240;
        }
    return picture;
}

std::vector<std::uint16_t> Widened(const std::vector<std::uint8_t>& picture)
{
    std::vector<std::uint16_t> wide(picture.size());
    for (std::size_t i = 0; i < picture.size(); ++i)
        wide[i] = static_cast<std::uint16_t>(picture[i] * 257);
    return wide;
}

// Index of the first difference, or -1.
template <typename Sample>
long FirstDifference(const std::vector<Sample>& a, const std::vector<Sample>& b)
{
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return static_cast<long>(i);
    return a.size() == b.size() ? -1 : static_cast<long>(a.size());
}

TEST(MeasuredFilter, FlatPicturesPassUnchanged)
{
    for (int channels : {1, 3})
        for (double period : {1.5, 4.0, 9.3, 64.0})
            for (int level : {0, 1, 128, 254, 255}) {
                const int width = 41, height = 29;
                const std::vector<std::uint8_t> flat(static_cast<std::size_t>(width) * height * channels,
                                                     static_cast<std::uint8_t>(level));
                MeasuredFilter filter(width, channels, MeasuredFilterSettings::ForPeriod(period), 16);
                EXPECT_EQ(FilterInStrips(filter, flat, width, height, channels, 16), flat)
                    << channels << " channels, period " << period << ", level " << level;
                const std::vector<std::uint16_t> wide(flat.size(), static_cast<std::uint16_t>(level * 257 + 3));
                EXPECT_EQ(FilterInStrips(filter, wide, width, height, channels, 16), wide);
            }
}

TEST(MeasuredFilter, AScreenBecomesItsMeanTone)
{
    // 128 + 100 cos(2 pi x / 4) cos(2 pi y / 4). Boxes of radius 1, 1 and 2
    // keep 1/3, 1/3 and -1/5 of a cosine of period 4 along each axis: 1/2025
    // of the screen is left, 0.05 levels. Its gradients point every way, so
    // nothing of the scan comes back.
    const int width = 64, height = 64;
    std::vector<std::uint8_t> screen;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            screen.push_back(static_cast<std::uint8_t>(
                std::lround(128 + 100 * std::cos(std::numbers::pi * x / 2) * std::cos(std::numbers::pi * y / 2))));
    // 0.45 of 4.2 pixels is 1.89; less the scanner's 0.75 as squares, a
    // variance of 3.57 - 0.56 = 3.01, nearer those boxes' 3.33 than the 2
    // of radii 1, 1, 1.
    MeasuredFilter filter(width, 1, MeasuredFilterSettings::ForPeriod(4.2), 64);
    ASSERT_TRUE(filter.Describe().starts_with("deviation 1.83 px, boxes of radius 1, 1, 2,")) << filter.Describe();
    const std::vector<std::uint8_t> out = FilterInStrips(filter, screen, width, height, 1, 64);
    // Away from the borders, where repeated edge rows break the pattern.
    const int margin = filter.ContextRows();
    for (int y = margin; y < height - margin; ++y)
        for (int x = margin; x < width - margin; ++x)
            ASSERT_EQ(out[y * width + x], 128) << x << ", " << y;
}

TEST(MeasuredFilter, TheLowPassAndTheTestsFollowTheScreenFound)
{
    struct Case {
        const char* name;
        double period, strength;
        int angles;
        double moirePeriod;
        ScreenPeak peak;  // the strongest; none when its frequency is 0
        ScreenPeak secondOrder;
        const char* described;
        double coherence = 0;          // of the screen's own gradients
        double rosetteProminence = 0;  // the rosette's power over its ring's
        double detail = 0;             // the picture's own at 0.2 cycles per pixel
    };
    const Case cases[] = {
        // The edge test's contrast is at least 90 (to 180), whatever the
        // distance or the screen below give. Where the paper's reach (3.5
        // periods) is under 12 pixels, the far reach takes the contrast from
        // the distance, 20 + 10 x 2 = 40 to 80 at distance 2.
        // A weak single screen: 0.45 x 4.4 x sqrt(3.3 / 8) = 1.27, the least
        // deviation 1.3 (a variance of 1.69): radii 1, 1, 1 (2/3 each, 2),
        // nearer than 0, 1, 1 (1.33); edge distance 1.3 rounded is 1, at
        // least 2: 20 + 10 x 2 = 40 levels. The line window, 2 x 4.4 = 8.8
        // pixels, odd: 9 (a soft scan's needs no more).
        {"weak",
         4.4,
         3.3,
         1,
         4.4,
         {},
         {},
         "deviation 1.41 px, boxes of radius 1, 1, 1, edge distance 2, edge contrast 90 to 180, coherence window 9"
         ", paper window 7 within 15 px, contrast 10 to 20"},
        // Four inks with a moiré at 1.9 x the period: 0.4 x 7.7 = 3.08 beats
        // 0.45 x 4; less the scanner, 9.49 - 0.56 = 8.92, nearer the 8 of
        // radii 2, 2, 3 than the 10 of 2, 3, 3. Distance 2.99 is 3: 50
        // levels. Window 2 x 4 = 8, odd: 9.
        {"strong, moiré",
         4.0,
         12.2,
         3,
         7.7,
         {},
         {},
         "deviation 2.83 px, boxes of radius 2, 2, 3, edge distance 3, edge contrast 90 to 180, coherence window 9"
         ", paper window 7 within 14 px, contrast 4 to 8"},
        // A moiré at 2.3 x the period is no rosette: 0.45 x 4 = 1.8, less
        // the scanner 1.64, a variance of 2.68, nearer the 3.33 of radii 1,
        // 1, 2 than the 2 of 1, 1, 1; distance 1.64 is 2: 40 levels. Window
        // 9; paper window 7 within 12, contrast 20 / 3.33 = 6.
        {"strong, moiré not the rosette",
         4.0,
         12.2,
         3,
         9.2,
         {},
         {},
         "deviation 1.83 px, boxes of radius 1, 1, 2, edge distance 2, edge contrast 90 to 180, coherence window 9"
         ", paper window 7 within 14 px, contrast 6 to 12"},
        // Four inks whose rosette stands sqrt(20 x 300) = 77.5 times above
        // its ring, halfway from 20 to 300 on a logarithmic scale: a share
        // halfway from 0.45 to 0.7, 0.575. 0.575 x 4 = 2.3, less the scanner
        // 2.17, a variance of 4.73, nearest the 4.67 of radii 1, 2, 2;
        // distance 2: 40 levels. Paper contrast 20 / 4.67 = 4.3, 4.
        {"rosette halfway",
         4.0,
         12.2,
         3,
         4.0,
         {},
         {},
         "deviation 2.16 px, boxes of radius 1, 2, 2, edge distance 2, edge contrast 90 to 180, coherence window 9"
         ", paper window 7 within 14 px, contrast 4 to 8",
         0,
         77.46},
        // One standing out 300 times or more takes 0.7: 2.8, less the
        // scanner 2.70, a variance of 7.28, nearer the 8 of radii 2, 2, 3
        // than the 6 of 2, 2, 2; distance 3: 50 levels; contrast 20 / 8, 4.
        {"rosette far out",
         4.0,
         12.2,
         3,
         4.0,
         {},
         {},
         "deviation 2.83 px, boxes of radius 2, 2, 3, edge distance 3, edge contrast 90 to 180, coherence window 9"
         ", paper window 7 within 14 px, contrast 4 to 8",
         0,
         900},
        // A strong coarse screen on a soft scan: its second-order peak, at a
        // quarter cycle a pixel, shows 2.4 levels, 2.4 / 0.900 = 2.67 as
        // printed (a pixel keeps sin(pi / 4) / (pi / 4) of it), 0.09 of the
        // first, under 0.12. 0.45 x 8 = 3.6, less the scanner 3.52 (a variance
        // of 12.4, radii 3, 3, 3: 4 + 4 + 4 = 12, deviation 3.46, nearer than
        // the 14.67 of 3, 3, 4); distance 4: 60 levels. Window 2 x 8 = 16,
        // odd: 17.
        {"coarse, soft",
         8.0,
         30.0,
         1,
         8.0,
         {},
         {0.25, 0.0, 2.4, 100.0},
         "deviation 3.46 px, boxes of radius 3, 3, 3, edge distance 4, edge contrast 90 to 180, coherence window 17"
         ", paper window 11 within 28 px, contrast 4 to 8"},
        // Sharper: a second order (at a low frequency, which a pixel keeps
        // whole) 10.8 / 60 = 0.18 of the first is 0.6 of the way from 0.12
        // to 0.22: 11 x 0.6 x 60 = 396 levels, at most 127, beat the
        // distance's 60. A sharpness of 0.1 would give 66.
        {"coarse, sharper",
         8.0,
         60.0,
         1,
         8.0,
         {},
         {0.0, 0.01, 10.8, 100.0},
         "deviation 3.46 px, boxes of radius 3, 3, 3, edge distance 4, edge contrast 127 to 254, coherence window 17"
         ", paper window 11 within 28 px, contrast 4 to 8"},
        // Four inks on a plainly sharp scan (second order 0.45 of the first),
        // their rosette not found: 0.45 x 4 = 1.8, less the scanner 1.64,
        // radii 1, 1, 2 as for "strong, moiré not the rosette". Distance 2:
        // 40 levels, under 11 x 20 = 220, at most 127. Window 2 x 4 = 8, at
        // least 11.
        {"inks, sharp",
         4.0,
         20.0,
         3,
         4.0,
         {},
         {0.0, 0.01, 9.0, 100.0},
         "deviation 1.83 px, boxes of radius 1, 1, 2, edge distance 2, edge contrast 127 to 254, coherence window 11"
         ", paper window 7 within 14 px, contrast 6 to 12"},
        // A sharp screen at the scan's Nyquist frequency, along the rows: a
        // pixel keeps sin(pi / 2) / (pi / 2) = 0.637 of it, so its dots
        // swing as a 16 / 0.637 = 25.1 level screen. Its second order, at
        // (0.5, 0.5), shows 4 levels: 4 / 0.637^2 = 9.87 as printed, 0.39 of
        // the first, a sharp scan: 11 x 25.1 = 276 levels, at most 127.
        // 0.45 x 2 = 0.9 less the scanner is 0.5: the least deviation, 1.3.
        // The line window,
        // 2 x 2 = 4, is at least 11 on a sharp scan. Boxes of radius 1 keep
        // sin(3 pi / 2) / (3 sin(pi / 2)) = -1/3 of the peak along the rows
        // each, all of it down the columns: 16 / 27 = 0.59 levels, under 1.
        // A period of 2.5 or less lies near the Nyquist frequency: the line
        // test's range starts 0.2 higher, 0.6 to 0.9.
        {"sharp, at Nyquist",
         2.0,
         16.0,
         1,
         2.0,
         {0.5, 0.0, 16.0, 1000.0},
         {0.5, 0.5, 4.0, 100.0},
         "deviation 1.41 px, boxes of radius 1, 1, 1, edge distance 2, edge contrast 127 to 254, coherence window 11"
         ", coherence 0.60 to 0.90, paper window 3 within 7 px, contrast 10 to 20"
         ", within 12 px 40 to 80"},
        // A faint folded pattern at 300 dpi: 0.45 x 3.3 x 0.5 (the least
        // share) = 0.74 would be radii 0, 0, 1; the least deviation, 1.3
        // (a variance of 1.69), is nearer radii 1, 1, 1 than 0, 1, 1 (1.33).
        // Window 6.6, odd: 7.
        {"faint",
         3.3,
         2.0,
         1,
         3.3,
         {},
         {},
         "deviation 1.41 px, boxes of radius 1, 1, 1, edge distance 2, edge contrast 90 to 180, coherence window 7"
         ", paper window 5 within 12 px, contrast 10 to 20"},
        // The same faint screen in a picture of much fine detail (0.5 levels
        // at a fifth of a cycle per pixel, from 0.42 on): the least
        // deviation is 0.8 (a variance of 0.64), nearest radii 0, 0, 1
        // (0.67); distance 0.8 rounded is 1, at least 2. The paper test's
        // contrast is 20 over at least the variance of radii 1, 1, 1, 2: 10.
        {"faint, much detail",
         3.3,
         2.0,
         1,
         3.3,
         {},
         {},
         "deviation 0.82 px, boxes of radius 0, 0, 1, edge distance 2, edge contrast 90 to 180, coherence window 7"
         ", paper window 5 within 12 px, contrast 10 to 20",
         0,
         0,
         0.5},
        // A user's period of 2: 0.9 less the scanner is 0.5; the least, 1.3.
        // Window 4, odd: 5; near the Nyquist frequency, as above.
        {"given",
         2.0,
         0,
         0,
         0,
         {},
         {},
         "deviation 1.41 px, boxes of radius 1, 1, 1, edge distance 2, edge contrast 90 to 180, coherence window 5"
         ", coherence 0.60 to 0.90, paper window 3 within 7 px, contrast 10 to 20"
         ", within 12 px 40 to 80"},
        // A strong black screen at 45°, 3.6 px: 0.45 x 3.6 = 1.62, less the
        // scanner 1.44, a variance of 2.06, nearer the 2 of radii 1, 1, 1
        // than the 3.33 of 1, 1, 2. Those keep of its peak at (0.1964,
        // 0.1964) (sin(0.5893 pi) / (3 sin(0.1964 pi)))^6 = 0.5535^6 =
        // 0.0288, 53.7 x 0.0288 = 1.54 levels, more than 1: the next boxes,
        // 1, 1, 2 (a box of radius 2, five pixels, keeps 0.019 of it),
        // within 1.3^2 x 2.06 = 3.48. Deviation 1.83, distance 1.44 is 2: 40
        // levels; window 7.2, 7; paper window 4.7 up to 5 within 10.8, 11;
        // contrast 20 / 3.33 = 6.
        {"strong, one ink, boxes grown",
         3.6,
         53.7,
         1,
         3.6,
         {0.1964, 0.1964, 53.7, 1000.0},
         {},
         "deviation 1.83 px, boxes of radius 1, 1, 2, edge distance 2, edge contrast 90 to 180, coherence window 7"
         ", paper window 5 within 13 px, contrast 6 to 12"},
        // The same screen weaker: 20.1 x 0.0288 = 0.58 levels left.
        {"weaker, one ink, nearest boxes",
         3.6,
         20.1,
         1,
         3.6,
         {0.1964, 0.1964, 20.1, 1000.0},
         {},
         "deviation 1.41 px, boxes of radius 1, 1, 1, edge distance 2, edge contrast 90 to 180, coherence window 7"
         ", paper window 5 within 13 px, contrast 10 to 20"},
        // Elliptical dots of four inks: where the gradients point the way
        // the screen's do, the line test starts 0.2 above their coherence,
        // 0.55 + 0.2 = 0.75 instead of 0.4, and takes over 0.3 later, at
        // 1.05; lines that way need the low-pass's contrast, from 8 to 16
        // levels. The low-pass is that of "strong, moiré".
        {"elliptical dots, four inks",
         4.0,
         12.2,
         3,
         7.7,
         {},
         {},
         "deviation 2.83 px, boxes of radius 2, 2, 3, edge distance 3, edge contrast 90 to 180, coherence window 9, "
         "along the screen 0.75 to 1.05 from contrast 8 to 16, paper window 7 within 14 px, contrast 4 to 8",
         0.55},
        // Slightly elongated: 0.15 + 0.2 is still under 0.4, nothing moves.
        {"elongated dots, four inks",
         4.0,
         12.2,
         3,
         7.7,
         {},
         {},
         "deviation 2.83 px, boxes of radius 2, 2, 3, edge distance 3, edge contrast 90 to 180, coherence window 9, "
         "paper window 7 within 14 px, contrast 4 to 8",
         0.15},
        // One ink's counts twice: 2 x 0.3 + 0.1 = 0.7, taken over at 1.0.
        // The rest as for "weak".
        {"elliptical dots, one ink",
         4.4,
         3.3,
         1,
         4.4,
         {},
         {},
         "deviation 1.41 px, boxes of radius 1, 1, 1, edge distance 2, edge contrast 90 to 180, coherence window 9, "
         "along the screen 0.70 to 1.00 from contrast 8 to 16, paper window 7 within 15 px, contrast 10 to 20",
         0.3},
    };
    // Every case ends with the paper test: a square of 1.3 periods, rounded
    // up to odd and at least 3 (4.4 x 1.3 = 5.7: 7; 4: 5.2, 7; 8: 10.4, 11;
    // 3.6: 4.7, 5; 3.3: 4.3, 5; 2: 2.6, 3), near within 3.5 periods
    // rounded, at least 3 (15.4: 15; 14; 28; 12.6: 13; 11.55: 12; 7), from
    // a contrast of 20 over the deviation's square (2: 10; 8: 2.5 and 12:
    // 1.7, at least 4), taken over at twice it.
    for (const Case& c : cases) {
        ScreenEstimate estimate;
        estimate.found = true;
        estimate.period = c.period;
        estimate.strength = c.strength;
        estimate.angles.assign(static_cast<std::size_t>(c.angles), 45.0);
        estimate.filterPeriod = c.moirePeriod;
        estimate.secondOrder = c.secondOrder;
        estimate.coherence = c.coherence;
        estimate.rosette.prominence = c.rosetteProminence;
        estimate.detail = c.detail;
        if (c.peak.fx != 0 || c.peak.fy != 0)
            estimate.peaks.push_back(c.peak);
        const MeasuredFilterSettings settings =
            c.angles > 0 ? MeasuredFilterSettings::FromEstimate(estimate) : MeasuredFilterSettings::ForPeriod(c.period);
        const MeasuredFilter filter(64, 3, settings, 16);
        EXPECT_EQ(filter.Describe(), c.described) << c.name;
    }
}

TEST(MeasuredFilter, TheBoxesGrowOnlyForWhatTheyLeaveOfTheScreen)
{
    // A deviation of 1.6 (a variance of 2.56): nearest are radii 1, 1, 1
    // (2), and growth stops before a variance of 1.3^2 x 2.56 = 4.33. A
    // peak at (0.25, 0.25) on a period of 2.83 is the screen's own: a box
    // of radius 1 keeps sin(0.75 pi) / (3 sin(0.25 pi)) = 1/3 of it, one
    // of radius 2 sin(1.25 pi) / (5 sin(0.25 pi)) = -1/5, so 1, 1, 1 keep
    // (1/3)^6 = 1/729 and 1, 1, 2 (1/3)^4 / 25 = 1/2025.
    struct Case {
        const char* name;
        double period;
        ScreenPeak peak;
        std::vector<int> radii;
    };
    const Case cases[] = {
        // 1000 / 729 = 1.37 levels left, then 1000 / 2025 = 0.49.
        {"grown once", 2.83, {0.25, 0.25, 1000.0, 100.0}, {1, 1, 2}},
        // 700 / 729 = 0.96: the nearest boxes do.
        {"left under a level", 2.83, {0.25, 0.25, 700.0, 100.0}, {1, 1, 1}},
        // 5000 / 2025 = 2.47 would want 1, 2, 2, but its 4.67 is past 4.33.
        {"growth stops", 2.83, {0.25, 0.25, 5000.0, 100.0}, {1, 1, 2}},
        // On a period of 8 the same peak lies at 0.35 x 8 = 2.83 times the
        // screen's frequency: still the screen's. On a period of 2 it lies
        // at 0.71 of it, a moiré below the screen: not the boxes' concern.
        {"period 8", 8.0, {0.25, 0.25, 1000.0, 100.0}, {1, 1, 2}},
        {"moiré below the screen", 2.0, {0.25, 0.25, 1000.0, 100.0}, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        MeasuredFilterSettings settings = MeasuredFilterSettings::ForPeriod(c.period);
        settings.peaks = {c.peak};
        EXPECT_EQ(LowPassBoxes(1.6, settings), c.radii) << c.name;
    }
}

TEST(MeasuredFilter, RowsBottomUpGiveTheMirroredBytes)
{
    // The line test looks at which way the gradients point, against the way
    // a screen of elliptical dots points its own; rows that come bottom up
    // (a BMP's, as stored) turn every direction over, and the filter that
    // knows it gives the bytes of the picture the right way up, mirrored.
    const int width = 96, height = 80, channels = 3;
    std::vector<std::uint8_t> picture = BusyPicture(width, height, channels, 4.0, 11);
    // Diagonal strokes, so that windows point one way and the other.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if ((x + 2 * y) % 29 < 2 || (3 * x - y + 400) % 41 < 2)
                for (int c = 0; c < channels; ++c)
                    picture[(static_cast<std::size_t>(y) * width + x) * channels + c] = 5;
    const std::size_t stride = static_cast<std::size_t>(width) * channels;
    const auto flipped = [&](const std::vector<std::uint8_t>& rows) {
        std::vector<std::uint8_t> out(rows.size());
        for (int y = 0; y < height; ++y)
            std::copy_n(rows.begin() + static_cast<std::ptrdiff_t>(y * stride), stride,
                        out.begin() + static_cast<std::ptrdiff_t>((height - 1 - y) * stride));
        return out;
    };
    MeasuredFilterSettings settings = MeasuredFilterSettings::ForPeriod(4.0);
    settings.angles = 3;
    settings.screenCoherence = 0.6;
    settings.screenCoherenceAngle = 1.1;
    for (const FilterForm form : {FilterForm::Plain, ActiveFilterForm()}) {
        const auto filtered = [&](const std::vector<std::uint8_t>& rows, bool bottomUp) {
            MeasuredFilterSettings s = settings;
            s.rowsBottomUp = bottomUp;
            MeasuredFilter filter(width, channels, s, height, form);
            std::vector<std::uint8_t> out(rows.size());
            filter.Filter(rows.data(), height, 0, height, out.data());
            return out;
        };
        const std::vector<std::uint8_t> upright = filtered(picture, false);
        EXPECT_EQ(FirstDifference(flipped(filtered(flipped(picture), true)), upright), -1) << FilterFormName(form);
        // Without the flag the direction is the wrong one: other bytes.
        EXPECT_NE(FirstDifference(flipped(filtered(flipped(picture), false)), upright), -1) << FilterFormName(form);
    }
}

TEST(MeasuredFilter, LineArtPassesUnchanged)
{
    // Black lines on white across the picture, 1 to 3 pixels wide, down,
    // across or diagonal: every gradient near a line points across
    // it, so the scan stays wherever the low-pass differs from it.
    const int width = 90, height = 90;
    const auto drawing = [&](auto onLine) {
        std::vector<std::uint8_t> picture(static_cast<std::size_t>(width) * height * 3, 255);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (onLine(x, y))
                    for (int c = 0; c < 3; ++c)
                        picture[(static_cast<std::size_t>(y) * width + x) * 3 + c] = 0;
        return picture;
    };
    const std::vector<std::uint8_t> drawings[] = {
        drawing([](int x, int) { return x == 20 || (x >= 60 && x < 63); }),
        drawing([](int, int y) { return y == 30 || (y >= 50 && y < 52); }),
        drawing([](int x, int y) { return x - y >= 0 && x - y < 2; }),
    };
    for (const auto& picture : drawings)
        for (double period : {3.0, 4.0, 6.0}) {
            MeasuredFilter filter(width, 3, MeasuredFilterSettings::ForPeriod(period), 32);
            const std::vector<std::uint8_t> out = FilterInStrips(filter, picture, width, height, 3, 32);
            // Where a line meets the border, the repeated edge rows and
            // columns bend it: look inside.
            const int margin = filter.ContextRows();
            for (int y = margin; y < height - margin; ++y)
                for (int x = margin; x < width - margin; ++x)
                    for (int c = 0; c < 3; ++c) {
                        const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3 + c;
                        ASSERT_EQ(out[i], picture[i]) << "period " << period << ": pixel " << x << ", " << y;
                    }
        }
}

TEST(MeasuredFilter, ThinStrokesOnPaperKeepTheScan)
{
    // A stroke two pixels wide (columns 20 and 21, 40 on paper of 240),
    // where the edge test wants more contrast than the low-pass keeps
    // (from 200 levels, as on a sharp scan of a strong screen) and the line
    // test is off. Period 2: boxes of radius 1, 1, 1, whose weights across
    // seven pixels are 1, 3, 6, 7, 6, 3, 1 (/ 27); edge distance 2; the paper
    // test's window 3, reach 6. The low-pass at columns 18-23: 240 less 200
    // x 4, 9, 13, 13, 9, 4 / 27: 210.4, 173.3, 143.7, 143.7, 173.3, 210.4;
    // at 17 and 24, 232.6. The paper test's weights start at 34 / 1.41^2 = 17
    // levels and give all from 34. Every pixel whose low-pass differs from
    // the paper shows 34 or more: columns 17 and 24, 240 - 173.3 = 67 across;
    // 18 and 23, 96; 19 and 22, 89; 20 and 21 only 173.3 - 210.4 = 37 across
    // but a ridge of |2 x 143.7 - 173.3 - 210.4| / 2 = 48. So the picture
    // comes out as it went in. Without the test, or with the stroke on a
    // screen (no paper), the stroke takes the low-pass.
    const int width = 48, height = 40, channels = 3;
    const auto picture = [&](bool onScreen) {
        std::vector<std::uint8_t> rows(static_cast<std::size_t>(width) * height * channels);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < channels; ++c)
                    rows[(static_cast<std::size_t>(y) * width + x) * channels + c] = x == 20 || x == 21        ? 40
                                                                                     : onScreen && (x + y) % 2 ? 120
                                                                                                               : 240;
        return rows;
    };
    struct Case {
        const char* name;
        bool onScreen, paperTest, strokeKept;
    };
    const Case cases[] = {
        {"on paper", false, true, true},
        {"on paper, no paper test", false, false, false},
        {"on a screen", true, true, false},
    };
    for (const FilterForm form : {FilterForm::Plain, ActiveFilterForm()})
        for (const Case& c : cases) {
            MeasuredFilterSettings settings = MeasuredFilterSettings::ForPeriod(2.0);
            settings.edgeLow = 200;
            settings.edgeHigh = 255;
            settings.coherenceWindow = 0;
            settings.paperTest = c.paperTest;
            MeasuredFilter filter(width, channels, settings, 16, form);
            const std::vector<std::uint8_t> in = picture(c.onScreen);
            const std::vector<std::uint8_t> out = FilterInStrips(filter, in, width, height, channels, 16);
            const std::size_t stroke = (static_cast<std::size_t>(height / 2) * width + 20) * channels;
            if (c.strokeKept) {
                EXPECT_EQ(FirstDifference(out, in), -1) << c.name << ", " << FilterFormName(form);
            } else {
                EXPECT_GT(out[stroke], 100) << c.name << ", " << FilterFormName(form);
            }
        }
}

TEST(MeasuredFilter, LinesTheScreensWayNeedTheLowPassToShowThem)
{
    // Grey pictures on a period of 4 whose screen, of one ink, points its
    // gradients along the rows (a doubled angle of 0) with a coherence of
    // 0.275, counted twice: raised range 0.65 to 0.95; lines that way need
    // the low-pass's contrast from 6 to 12 here; the edge test wants 200
    // levels and the paper test is off, so only the line test keeps the
    // scan. 0.45 x 4 = 1.8 less the scanner is 1.64, a variance of 2.68:
    // nearer boxes of radius 1, 1, 2 (3.33) than 1, 1, 1 (2), whose
    // weights across nine pixels are 1, 3, 6, 8, 9, 8, 6, 3, 1 (/ 45); edge
    // distance 2; window 2 x 4 = 8, odd: 9.
    //
    // Columns of 100, 100, 200, 200 over and over: every gradient points
    // along the rows (coherence 1), the screen's way. The boxes keep 1/3,
    // 1/3 and -1/5 of its fundamental, a cosine of 70.7 levels: the low-pass
    // is 150 +- 1.6, so neither edge nor ridge shows more than 3 levels, and
    // under 6 lines that way count for nothing: the columns become 150 +- 2.
    // Without the gate, or with the stripes across the rows (gradients down
    // the columns, not the screen's way), the line test keeps them whole.
    //
    // One dark column (0 on 200) is a line the same way; the low-pass
    // around it, from its column: 160, 164.4, 173.3, 186.7, 195.6, 200. Its
    // ridge there is |2 x 160 - 2 x 173.3| / 2 = 13.3, and across it 22.2,
    // 35.6, 35.6 and 26.7 one to four columns away, all past 12; the windows
    // that see its gradients (one column either side of it) reach four
    // columns from it: those keep the scan.
    //
    // With the screen's gradients turned 30 degrees (a doubled angle of 60:
    // cos2 = 0.5, sin2x2 = 2 sin 60), the columns' windows (xy = yy = 0)
    // have along = 0.5 xx and along^2 / spread = 0.25, the square of the
    // cosine of their doubled angle to the screen's (60 degrees): inside a
    // cone of 35 degrees (0.25 >= cos^2 70 = 0.12), so the gate takes them;
    // outside one of 25 (0.25 < cos^2 50 = 0.41), so the plain range keeps
    // them whole.
    const int width = 48, height = 40;
    enum Kind { Columns, Rows, Line };
    const auto picture = [&](Kind kind) {
        std::vector<std::uint8_t> rows(static_cast<std::size_t>(width) * height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                rows[static_cast<std::size_t>(y) * width + x] = kind == Columns ? (x % 4 < 2 ? 100 : 200)
                                                                : kind == Rows  ? (y % 4 < 2 ? 100 : 200)
                                                                : x == 24       ? 0
                                                                                : 200;
        return rows;
    };
    struct Case {
        const char* name;
        Kind kind;
        bool gated, screenGone;
        double screenDegrees = 0, cone = 35;
    };
    const Case cases[] = {
        {"stripes the screen's way", Columns, true, true},
        {"stripes the screen's way, no gate", Columns, false, false},
        {"stripes across it", Rows, true, false},
        {"a line the screen's way", Line, true, false},
        {"stripes 30 degrees off the screen's way", Columns, true, true, 30},
        {"stripes 30 degrees off, a cone of 25", Columns, true, false, 30, 25},
    };
    for (const FilterForm form : {FilterForm::Plain, ActiveFilterForm()})
        for (const Case& c : cases) {
            MeasuredFilterSettings settings = MeasuredFilterSettings::ForPeriod(4.0);
            settings.angles = 1;
            settings.screenCoherence = 0.275;
            settings.screenCoherenceAngle = 2 * c.screenDegrees * std::numbers::pi / 180;
            settings.screenWayCone = c.cone;
            settings.edgeLow = 200;
            settings.edgeHigh = 255;
            settings.paperTest = false;
            settings.screenLineLow = c.gated ? 6 : 0;
            settings.screenLineHigh = 12;
            MeasuredFilter filter(width, 1, settings, 16, form);
            const std::vector<std::uint8_t> in = picture(c.kind);
            const std::vector<std::uint8_t> out = FilterInStrips(filter, in, width, height, 1, 16);
            const std::string name = std::string(c.name) + ", " + FilterFormName(form);
            for (int y = 8; y < height - 8; ++y)
                for (int x = 8; x < width - 8; ++x) {
                    const std::size_t k = static_cast<std::size_t>(y) * width + x;
                    if (c.screenGone) {
                        ASSERT_LE(std::abs(out[k] - 150), 2) << name << " at " << x << ", " << y;
                    } else if (c.kind != Line || std::abs(x - 24) <= 4) {
                        ASSERT_EQ(out[k], in[k]) << name << " at " << x << ", " << y;
                    }
                }
        }
}

TEST(MeasuredFilter, StripsGiveTheBytesOfTheWholePicture)
{
    // Odd widths, heights around strip boundaries, strips of one row up.
    struct Shape {
        int width, height, channels;
        double period;
        bool text;  // half of it text on paper
    };
    const Shape shapes[] = {{1, 5, 3, 4, false},       {7, 64, 1, 2.5, false},  {301, 130, 3, 4.2, false},
                            {64, 129, 3, 11.7, false}, {53, 200, 1, 30, false}, {160, 150, 3, 3.3, true},
                            {97, 90, 1, 6.1, true}};
    for (const Shape& s : shapes) {
        const std::vector<std::uint8_t> picture = s.text ? TextBesideScreen(s.width, s.height, s.channels, s.period, 3)
                                                         : BusyPicture(s.width, s.height, s.channels, s.period, 3);
        MeasuredFilter whole(s.width, s.channels, MeasuredFilterSettings::ForPeriod(s.period), s.height);
        const std::vector<std::uint8_t> expected =
            FilterInStrips(whole, picture, s.width, s.height, s.channels, s.height);
        for (int strip : {1, 5, 64}) {
            MeasuredFilter filter(s.width, s.channels, MeasuredFilterSettings::ForPeriod(s.period), strip);
            const long at =
                FirstDifference(FilterInStrips(filter, picture, s.width, s.height, s.channels, strip), expected);
            EXPECT_EQ(at, -1) << s.width << " x " << s.height << " x " << s.channels << ", strips of " << strip;
            // Each strip after the first going on from the one before.
            MeasuredFilter next(s.width, s.channels, MeasuredFilterSettings::ForPeriod(s.period), strip);
            EXPECT_EQ(
                FirstDifference(FilterInStrips(next, picture, s.width, s.height, s.channels, strip, true), expected),
                -1)
                << s.width << " x " << s.height << " x " << s.channels << ", following strips of " << strip;
        }
    }
}

TEST(MeasuredFilter, AStripFollowsOnlyOneGivenTheRowsAfterIt)
{
    // The first run of rows is given as the end of a picture (no rows after
    // it), so the next cannot go on from it: it must be filtered afresh.
    const int width = 90, height = 120, rows = 40;
    const std::vector<std::uint8_t> picture = BusyPicture(width, height, 3, 5.5, 4);
    const std::size_t stride = 3 * static_cast<std::size_t>(width);
    for (FilterForm form : AllFilterForms) {
        if (!FilterFormSupported(form))
            continue;
        MeasuredFilter filter(width, 3, MeasuredFilterSettings::ForPeriod(5.5), rows, form);
        const int context = filter.ContextRows();
        std::vector<std::uint8_t> first(stride * rows), next(stride * rows), fresh(stride * rows);
        filter.Filter(picture.data(), rows, 0, rows, first.data());
        const std::uint8_t* around = picture.data() + (rows - context) * stride;
        filter.FilterNext(around, 2 * context + rows, context, context + rows, next.data());
        filter.Filter(around, 2 * context + rows, context, context + rows, fresh.data());
        EXPECT_EQ(FirstDifference(next, fresh), -1) << "form " << static_cast<int>(form);
    }
}

TEST(MeasuredFilter, BandsOfColumnsInPlaceGiveTheWholePicturesBytes)
{
    // Each band of columns filtered with a margin of ContextRows() columns
    // on either side (where the picture has them), reading the whole
    // picture's rows in place and writing into whole rows, in strips that
    // follow each other: its own pixels are the whole picture's, and it
    // writes no other.
    struct Case {
        int width, height, channels;
        double period;
        std::vector<int> cuts;  // where the bands meet
    };
    const Case cases[] = {{150, 70, 3, 4.6, {50, 100}}, {97, 61, 1, 6.1, {1, 96}}, {64, 40, 3, 3.3, {31}}};
    constexpr std::uint8_t Untouched = 0xA5;
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> picture = TextBesideScreen(c.width, c.height, c.channels, c.period, 6);
        const std::size_t stride = static_cast<std::size_t>(c.width) * c.channels;
        const MeasuredFilterSettings settings = MeasuredFilterSettings::ForPeriod(c.period);
        MeasuredFilter whole(c.width, c.channels, settings, c.height);
        const std::vector<std::uint8_t> expected =
            FilterInStrips(whole, picture, c.width, c.height, c.channels, c.height);
        std::vector<int> edges = c.cuts;
        edges.insert(edges.begin(), 0);
        edges.push_back(c.width);
        for (FilterForm form : AllFilterForms) {
            if (!FilterFormSupported(form))
                continue;
            for (std::size_t b = 0; b + 1 < edges.size(); ++b) {
                const int margin = whole.ContextRows();
                const int from = edges[b], to = edges[b + 1];
                const int left = std::max(0, from - margin), right = std::min(c.width, to + margin);
                MeasuredFilter band(right - left, c.channels, settings, 16, form);
                band.PlaceRows({stride, stride, from - left, to - left});
                std::vector<std::uint8_t> out(picture.size(), Untouched);
                const int context = band.ContextRows();
                for (int begin = 0; begin < c.height; begin += 16) {
                    const int end = std::min(begin + 16, c.height);
                    const int first = std::max(0, begin - context), last = std::min(c.height, end + context);
                    const std::uint8_t* rows = picture.data() + first * stride + left * c.channels;
                    std::uint8_t* output = out.data() + begin * stride + left * c.channels;
                    if (begin == 0)
                        band.Filter(rows, last - first, begin - first, end - first, output);
                    else
                        band.FilterNext(rows, last - first, begin - first, end - first, output);
                }
                for (int y = 0; y < c.height; ++y)
                    for (int x = 0; x < c.width; ++x)
                        for (int k = 0; k < c.channels; ++k) {
                            const std::size_t i = y * stride + static_cast<std::size_t>(x) * c.channels + k;
                            ASSERT_EQ(out[i], x >= from && x < to ? expected[i] : Untouched)
                                << c.width << " wide, band " << from << ".." << to << ", form " << FilterFormName(form)
                                << ", at " << x << ", " << y;
                        }
            }
        }
    }
    MeasuredFilter filter(10, 3, MeasuredFilterSettings::ForPeriod(4), 8);
    for (const RowPlaces& bad :
         {RowPlaces{29, 30, 0, 10}, RowPlaces{30, 30, 5, 5}, RowPlaces{40, 40, -1, 3}, RowPlaces{40, 40, 2, 11}})
        EXPECT_THROW(filter.PlaceRows(bad), std::invalid_argument);
}

TEST(MeasuredFilter, EightBitsAreSixteenBitsRounded)
{
    const int width = 123, height = 77;
    for (int channels : {1, 3}) {
        const std::vector<std::uint8_t> picture = BusyPicture(width, height, channels, 5.3, 9);
        MeasuredFilter filter(width, channels, MeasuredFilterSettings::ForPeriod(5.3), 40);
        const std::vector<std::uint8_t> narrow = FilterInStrips(filter, picture, width, height, channels, 40);
        const std::vector<std::uint16_t> wide = FilterInStrips(filter, Widened(picture), width, height, channels, 40);
        for (std::size_t i = 0; i < narrow.size(); ++i)
            ASSERT_EQ(narrow[i], (wide[i] * 255 + 32767) / 65535) << "sample " << i << ", " << channels << " channels";
    }
}

TEST(MeasuredFilter, ObjectsOnTwoThreadsGiveTheBytesOfOneAfterAnother)
{
    const int width = 500, height = 300;
    const std::vector<std::uint8_t> first = BusyPicture(width, height, 3, 4.0, 1);
    const std::vector<std::uint8_t> second = BusyPicture(width, height, 3, 7.1, 2);
    const auto run = [&](const std::vector<std::uint8_t>& picture, double period) {
        MeasuredFilter filter(width, 3, MeasuredFilterSettings::ForPeriod(period), 64);
        return FilterInStrips(filter, picture, width, height, 3, 64);
    };
    const std::vector<std::uint8_t> firstAlone = run(first, 4.0), secondAlone = run(second, 7.1);
    std::vector<std::uint8_t> firstThreaded, secondThreaded;
    std::thread a([&] { firstThreaded = run(first, 4.0); });
    std::thread b([&] { secondThreaded = run(second, 7.1); });
    a.join();
    b.join();
    EXPECT_EQ(FirstDifference(firstThreaded, firstAlone), -1);
    EXPECT_EQ(FirstDifference(secondThreaded, secondAlone), -1);
}

TEST(MeasuredFilter, RefusesBadPeriodsAndCopiesWithoutAScreen)
{
    for (double period : {-3.0, 1.0, 1.49, 64.01, 1e9, std::numeric_limits<double>::quiet_NaN(),
                          std::numeric_limits<double>::infinity()}) {
        EXPECT_FALSE(ValidScreenPeriod(period)) << period;
        EXPECT_THROW(MeasuredFilter(10, 3, MeasuredFilterSettings::ForPeriod(period), 8), std::invalid_argument)
            << period;
    }
    for (double period : {1.5, 4.0, 64.0})
        EXPECT_TRUE(ValidScreenPeriod(period)) << period;
    EXPECT_THROW(MeasuredFilter(0, 3, MeasuredFilterSettings::ForPeriod(4), 8), std::invalid_argument);
    EXPECT_THROW(MeasuredFilter(10, 2, MeasuredFilterSettings::ForPeriod(4), 8), std::invalid_argument);

    // No screen found: the filter copies, and needs no context.
    MeasuredFilter copy(50, 3, MeasuredFilterSettings::FromEstimate(ScreenEstimate{}), 8);
    EXPECT_TRUE(copy.Copies());
    EXPECT_EQ(copy.ContextRows(), 0);
    const std::vector<std::uint8_t> picture = BusyPicture(50, 20, 3, 4, 5);
    EXPECT_EQ(FilterInStrips(copy, picture, 50, 20, 3, 8), picture);
}

}  // namespace
