// The screen measurement on generated pages: the period within 3 % and the
// angles within 3 degrees wherever the scan resolves the screen, a screen
// found where it folds back as moiré, and none on continuous-tone pictures.
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <string>
#include <vector>

#include "filter/MeasuredFilter.h"
#include "filter/ScreenMeasure.h"
#include "tests/descreen/DescreenTestSupport.h"
#include "tools/descreen/LabRun.h"

namespace {

struct ScreenCase {
    double dpi, lpi;
    PrintInks inks;
    DotShape dot;
    double angleOffset;
    double blur;
};

std::string Name(const ScreenCase& c)
{
    return std::to_string(static_cast<int>(c.dpi)) + " dpi, " + std::to_string(static_cast<int>(c.lpi)) + " lpi" +
           (c.inks == PrintInks::Black ? ", black only" : "") + (c.dot == DotShape::Round ? ", round dots" : "") +
           (c.dot == DotShape::Square ? ", square dots" : "") +
           (c.dot == DotShape::Ellipse ? ", elliptical dots" : "") + (c.angleOffset != 0 ? ", turned" : "");
}

SampleSettings Settings(const ScreenCase& c, std::uint64_t seed)
{
    SampleSettings settings;
    settings.raster = Raster::FromMm(30, 30, c.dpi);
    settings.linesPerInch = c.lpi;
    settings.inks = c.inks;
    settings.dot = c.dot;
    settings.angleOffset = c.angleOffset;
    settings.blurPixels = c.blur;
    settings.seed = seed;
    return settings;
}

// Distance between two angles of a square screen, which repeat every 90 degrees.
double AngleDistance(double a, double b)
{
    const double d = std::fmod(std::abs(a - b), 90.0);
    return std::min(d, 90 - d);
}

TEST(ScreenMeasure, FindsPeriodAndAnglesOfResolvedScreens)
{
    const ScreenCase cases[] = {
        {300, 65, PrintInks::Cmyk, DotShape::Cosine, 0, 0.75},
        {300, 85, PrintInks::Cmyk, DotShape::Round, 0, 0.75},
        {300, 100, PrintInks::Cmyk, DotShape::Cosine, 0, 0.6},
        {400, 133, PrintInks::Cmyk, DotShape::Square, 0, 0.75},
        {600, 65, PrintInks::Cmyk, DotShape::Cosine, 0, 0.75},
        {600, 85, PrintInks::Black, DotShape::Cosine, 0, 1.0},
        {600, 120, PrintInks::Cmyk, DotShape::Square, 7, 0.75},
        {600, 150, PrintInks::Cmyk, DotShape::Cosine, 0, 0.75},
        {600, 200, PrintInks::Cmyk, DotShape::Round, 0, 0.75},
        {1200, 65, PrintInks::Cmyk, DotShape::Cosine, 0, 1.5},
        {1200, 133, PrintInks::Black, DotShape::Round, -10, 0.75},
        {1200, 200, PrintInks::Cmyk, DotShape::Cosine, 0, 1.0},
    };
    std::uint64_t seed = 40;
    for (const ScreenCase& c : cases) {
        const ScreenEstimate found = MeasureScreenOf(MakePage(Settings(c, ++seed), false).scan);
        ASSERT_TRUE(found.found) << Name(c);
        const double period = c.dpi / c.lpi;
        EXPECT_NEAR(found.period, period, 0.03 * period) << Name(c);
        // Every angle named is one of the inks' (black alone prints at 45);
        // the black screen, the strongest in a grey page, is always named.
        std::vector<double> inks = {45 + c.angleOffset};
        if (c.inks == PrintInks::Cmyk)
            for (double a : {0.0, 15.0, 75.0})
                inks.push_back(a + c.angleOffset);
        for (double angle : found.angles) {
            double nearest = 90;
            for (double ink : inks)
                nearest = std::min(nearest, AngleDistance(angle, ink));
            EXPECT_LE(nearest, 3) << Name(c) << ": angle " << angle;
        }
        EXPECT_TRUE(std::any_of(found.angles.begin(), found.angles.end(),
                                [&](double a) { return AngleDistance(a, 45 + c.angleOffset) <= 3; }))
            << Name(c) << ": " << DescribeEstimate(found);
    }
}

TEST(ScreenMeasure, FindsScreensFinerThanTheScanAsTheirMoire)
{
    // At 300 dpi a 150 or 175 lpi screen lies at or past the scan's Nyquist
    // frequency: what shows is the folded pattern, which is what must go.
    // (Finer still, the scanner's blur leaves next to nothing.)
    std::uint64_t seed = 60;
    for (double lpi : {150.0, 175.0}) {
        const ScreenEstimate found = MeasureScreenOf(
            MakePage(Settings({300, lpi, PrintInks::Cmyk, DotShape::Cosine, 0, 0.75}, ++seed), false).scan);
        EXPECT_TRUE(found.found) << lpi << " lpi";
        EXPECT_GE(found.period, 2.0) << lpi << " lpi";
    }
}

TEST(ScreenMeasure, TakesTheInksScreenOverAGridOfRulesBesideIt)
{
    // A grid of thin rules across and down at one spacing passes the dot
    // test too, and each of its two peaks may stand above any one of the
    // inks': the screen is the ring whose peaks add up to more. Rules 11
    // pixels apart, 100 levels dark, over the middle tile of a 400 dpi page
    // with a 175 lpi screen (2.29 pixels).
    const ScreenCase c{400, 175, PrintInks::Cmyk, DotShape::Round, 0, 0.5};
    RgbImage scan = MakePage(Settings(c, 66), false).scan;
    for (int y = 100; y < 372; ++y)
        for (int x = 100; x < 372; ++x)
            if (x % 11 == 0 || y % 11 == 0)
                for (int k = 0; k < 3; ++k) {
                    std::uint8_t& sample = scan.samples[(static_cast<std::size_t>(y) * scan.width + x) * 3 + k];
                    sample = static_cast<std::uint8_t>(std::max(0, sample - 100));
                }
    const ScreenEstimate found = MeasureScreenOf(scan);
    ASSERT_TRUE(found.found);
    EXPECT_NEAR(found.period, c.dpi / c.lpi, 0.03 * c.dpi / c.lpi) << DescribeEstimate(found);
}

TEST(ScreenMeasure, TellsSharpScansFromSoftOnes)
{
    // A scanner's blur damps the screen's second-order peaks far more than
    // its first: the filter keeps the scan's dots out of the photo's edges
    // only on sharp scans, as a soft scan's thin letters need those edges.
    struct SharpnessCase {
        ScreenCase screen;
        bool sharp;
    };
    const SharpnessCase cases[] = {
        {{300, 133, PrintInks::Cmyk, DotShape::Cosine, 0, 0.0}, true},
        {{300, 175, PrintInks::Cmyk, DotShape::Cosine, 3, 0.2}, true},
        {{600, 150, PrintInks::Cmyk, DotShape::Round, 0, 0.3}, true},
        {{600, 85, PrintInks::Black, DotShape::Cosine, 0, 0.0}, true},
        {{300, 133, PrintInks::Cmyk, DotShape::Cosine, 0, 0.75}, false},
        {{300, 85, PrintInks::Black, DotShape::Cosine, 0, 0.75}, false},
        {{400, 150, PrintInks::Cmyk, DotShape::Cosine, 0, 1.0}, false},
    };
    std::uint64_t seed = 80;
    for (const SharpnessCase& c : cases) {
        const ScreenEstimate found = MeasureScreenOf(MakePage(Settings(c.screen, ++seed), false).scan);
        ASSERT_TRUE(found.found) << Name(c.screen);
        const double sharpness = MeasuredFilterSettings::FromEstimate(found).sharpness;
        const std::string why = Name(c.screen) + ", blur " + std::to_string(c.screen.blur) + ": second order " +
                                std::to_string(found.secondOrder.amplitude) + " levels against " +
                                std::to_string(found.strength);
        if (c.sharp)
            EXPECT_EQ(sharpness, 1.0) << why;
        else
            EXPECT_LE(sharpness, 0.1) << why;
    }
}

TEST(ScreenMeasure, TellsElongatedDotsFromRoundOnes)
{
    // Dots that point every way give the gradients no direction; elliptical
    // ones join into chains along one axis, which the line test must not
    // take for lines.
    struct CoherenceCase {
        ScreenCase screen;
        bool elongated;
    };
    const CoherenceCase cases[] = {
        {{300, 150, PrintInks::Cmyk, DotShape::Ellipse, 0, 0.3}, true},
        {{600, 133, PrintInks::Cmyk, DotShape::Ellipse, 0, 0.75}, true},
        {{600, 85, PrintInks::Black, DotShape::Ellipse, 0, 0.3}, true},
        {{300, 150, PrintInks::Cmyk, DotShape::Cosine, 0, 0.3}, false},
        {{600, 133, PrintInks::Cmyk, DotShape::Round, 0, 0.75}, false},
        {{600, 120, PrintInks::Cmyk, DotShape::Square, 7, 0.75}, false},
        {{600, 85, PrintInks::Black, DotShape::Cosine, 0, 0.3}, false},
    };
    std::uint64_t seed = 120;
    for (const CoherenceCase& c : cases) {
        const ScreenEstimate found = MeasureScreenOf(MakePage(Settings(c.screen, ++seed), false).scan);
        ASSERT_TRUE(found.found) << Name(c.screen);
        if (c.elongated)
            EXPECT_GE(found.coherence, 0.3) << Name(c.screen);
        else
            EXPECT_LE(found.coherence, 0.1) << Name(c.screen);
    }
}

TEST(ScreenMeasure, FindsTheRosetteWhereInksBeat)
{
    // Two inks of 4 px dots at 15 and 45 degrees, each 0.5 + 0.2 (cos a +
    // cos b) + 0.1 cos a cos b across its two axes, over noise of +-4 levels.
    // Printed one over the other their coverages multiply: the product's
    // 0.04 cos a15 cos a45 beats at the difference of the two frequencies,
    // 2 sin 15° = 0.52 of them, a cosine of 255 x 0.04 / 2 = 5.1 levels at
    // 1 / 0.52 = 1.93 periods, thousands of times the noise's power there.
    // Laid side by side (their mean) they do not beat: nothing stands out of
    // the noise at the rosette's frequencies.
    const int size = 256;
    const auto ink = [](double x, double y, double degrees) {
        const double t = degrees * std::numbers::pi / 180, f = 2 * std::numbers::pi / 4;
        const double a = std::cos(f * (x * std::cos(t) + y * std::sin(t)));
        const double b = std::cos(f * (-x * std::sin(t) + y * std::cos(t)));
        return 0.5 + 0.2 * (a + b) + 0.1 * a * b;
    };
    const auto measure = [&](bool overprinted) {
        std::vector<std::uint16_t> luma;
        std::uint32_t noise = 12345;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const double cover15 = ink(x, y, 15), cover45 = ink(x, y, 45);
                const double level = 255 * (overprinted ? cover15 * cover45 : (cover15 + cover45) / 2);
                noise = noise * 1664525u + 1013904223u;
                const double jitter = (noise >> 8) / double(1 << 24) * 8 - 4;
                luma.push_back(static_cast<std::uint16_t>(std::lround(std::clamp(level + jitter, 0.0, 255.0) * 257)));
            }
        ScreenMeasure measure;
        measure.AddTile(luma.data(), size, size);
        return measure.Estimate();
    };
    const ScreenEstimate overprinted = measure(true);
    ASSERT_TRUE(overprinted.found);
    const double radius = std::hypot(overprinted.rosette.fx, overprinted.rosette.fy);
    ASSERT_GT(radius, 0);
    EXPECT_NEAR(1 / (radius * overprinted.period), 1.93, 0.05);
    EXPECT_GE(overprinted.rosette.prominence, RosetteProminenceHigh);
    EXPECT_EQ(RosetteShare(MeasuredFilterSettings::FromEstimate(overprinted)), RosetteShareHigh);

    const ScreenEstimate sideBySide = measure(false);
    ASSERT_TRUE(sideBySide.found);
    EXPECT_LT(sideBySide.rosette.prominence, RosetteProminenceLow);
    EXPECT_EQ(RosetteShare(MeasuredFilterSettings::FromEstimate(sideBySide)), RosetteShareLow);
}

TEST(ScreenMeasure, FindsNoScreenInContinuousTone)
{
    // The same pages, text, line work and step wedges included, unscreened;
    // and a smooth ramp.
    std::uint64_t seed = 70;
    for (double dpi : {300.0, 600.0, 1200.0}) {
        const ScreenEstimate found = MeasureScreenOf(
            MakePage(Settings({dpi, 150, PrintInks::None, DotShape::Cosine, 0, 0.75}, ++seed), false).scan);
        EXPECT_FALSE(found.found) << dpi << " dpi: " << DescribeEstimate(found);
    }
    RgbImage ramp{300, 300, {}};
    for (int y = 0; y < ramp.height; ++y)
        for (int x = 0; x < ramp.width; ++x)
            for (int c = 0; c < 3; ++c)
                ramp.samples.push_back(static_cast<std::uint8_t>((x * 255 / 299 + y * c) % 256));
    EXPECT_FALSE(MeasureScreenOf(ramp).found);
}

TEST(ScreenMeasure, TellsHowMuchFineDetailThePictureHolds)
{
    // White noise of deviation s puts s^2 (3n / 8)^2 into every bin of a
    // Hann-windowed n x n tile on average; over nine tiles the median of a
    // ring lies near that mean (0.96 of it), and as a peak's amplitude
    // (16 / 3 x the root of nine bins over n^4) that is 16 / 3 x 3 x 0.98 x
    // s x 3 / (8 n) = 5.89 s / n. Uniform noise of +-35 levels: s = 20.2,
    // 0.46 levels at n = 256. A smooth ramp holds next to none.
    RgbImage noise{900, 900, {}};
    std::uint32_t state = 12345;
    for (int i = 0; i < noise.width * noise.height; ++i) {
        state = state * 1664525u + 1013904223u;
        const auto grey = static_cast<std::uint8_t>(93 + (state >> 8) % 71);
        noise.samples.insert(noise.samples.end(), {grey, grey, grey});
    }
    EXPECT_NEAR(MeasureScreenOf(noise).detail, 0.46, 0.05);
    RgbImage ramp{900, 900, {}};
    for (int y = 0; y < ramp.height; ++y)
        for (int x = 0; x < ramp.width; ++x) {
            const auto grey = static_cast<std::uint8_t>((x + y) * 255 / 1798);
            ramp.samples.insert(ramp.samples.end(), {grey, grey, grey});
        }
    EXPECT_LT(MeasureScreenOf(ramp).detail, 0.05);
}

TEST(ScreenMeasure, PlansSpreadTilesAndNoneInTinyPictures)
{
    const auto a4 = ScreenMeasure::TilePlan(4960, 7016);
    ASSERT_EQ(a4.size(), 9u);
    for (const TileRect& t : a4) {
        EXPECT_EQ(t.size, ScreenMeasure::TileSize);
        EXPECT_TRUE(t.left >= 0 && t.left + t.size <= 4960 && t.top >= 0 && t.top + t.size <= 7016);
    }
    // A picture smaller than a tile gets the largest power of two that fits,
    // once where the spread would repeat it.
    const auto small = ScreenMeasure::TilePlan(100, 70);
    ASSERT_FALSE(small.empty());
    EXPECT_EQ(small.front().size, 64);
    EXPECT_TRUE(ScreenMeasure::TilePlan(31, 500).empty());
    ScreenSampler sampler(31, 500, 3, true);
    EXPECT_FALSE(sampler.WantsRow(0));
    EXPECT_FALSE(sampler.Estimate().found);
}

// Tiles added together, on two threads, give the numbers of the same tiles
// added one by one: for one tile, an even and an odd count.
TEST(ScreenMeasure, TilesAddedTogetherGiveTheSumsOfTilesAddedInTurn)
{
    const GeneratedPage page = MakePage(Settings({600, 150, PrintInks::Cmyk, DotShape::Cosine, 0, 0.75}, 31), false);
    const RgbImage& scan = page.scan;
    constexpr int Size = 128;
    std::vector<std::uint16_t> tiles;
    std::vector<std::uint16_t> luma(scan.width);
    for (int t = 0; t < 5; ++t)
        for (int y = 0; y < Size; ++y) {
            const int row = 37 * t + y;
            LumaRow(scan.samples.data() + 3 * static_cast<std::size_t>(row) * scan.width, scan.width, 3, luma.data());
            tiles.insert(tiles.end(), luma.begin() + 41 * t, luma.begin() + 41 * t + Size);
        }
    for (const int count : {1, 4, 5}) {
        SCOPED_TRACE(std::to_string(count) + " tiles");
        ScreenMeasure inTurn, together;
        for (int t = 0; t < count; ++t)
            inTurn.AddTile(tiles.data() + t * Size * Size, Size, Size);
        together.AddTiles(tiles.data(), count, Size);
        ASSERT_EQ(together.TileCount(), count);
        const ScreenEstimate a = inTurn.Estimate(), b = together.Estimate();
        EXPECT_EQ(a.found, b.found);
        EXPECT_TRUE(a.found || count == 1);
        EXPECT_EQ(a.period, b.period);
        EXPECT_EQ(a.strength, b.strength);
        EXPECT_EQ(a.filterPeriod, b.filterPeriod);
        EXPECT_EQ(a.angles, b.angles);
        ASSERT_EQ(a.peaks.size(), b.peaks.size());
        for (std::size_t i = 0; i < a.peaks.size(); ++i) {
            EXPECT_EQ(a.peaks[i].fx, b.peaks[i].fx);
            EXPECT_EQ(a.peaks[i].fy, b.peaks[i].fy);
            EXPECT_EQ(a.peaks[i].amplitude, b.peaks[i].amplitude);
            EXPECT_EQ(a.peaks[i].prominence, b.peaks[i].prominence);
        }
    }
}

// The next wanted row is the first row from there on that WantsRow takes,
// stored top-down or bottom-up, for pictures with tiles overlapping, apart
// and none.
TEST(ScreenMeasure, NextWantedRowIsTheFirstRowTheSamplerWants)
{
    for (const auto& [width, height] : {std::pair{1200, 1200}, {4960, 7016}, {300, 97}, {40, 33}, {20, 500}})
        for (const bool bottomUp : {false, true}) {
            SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height) + (bottomUp ? " bottom-up" : ""));
            const ScreenSampler sampler(width, height, 3, bottomUp);
            int expected = height;
            for (int y = height; y-- > 0;) {
                if (sampler.WantsRow(y))
                    expected = y;
                ASSERT_EQ(sampler.NextWantedRow(y), expected) << "row " << y;
            }
        }
}

TEST(ScreenMeasure, ReadsBottomUpRowsAsThePictureShowsThem)
{
    // A black-only screen turned by 20 degrees: 65 degrees as seen. Fed in
    // a BMP's stored order it must not come out mirrored (25 degrees).
    const GeneratedPage page = MakePage(Settings({600, 100, PrintInks::Black, DotShape::Cosine, 20, 0.75}, 80), false);
    const RgbImage& scan = page.scan;
    ScreenSampler sampler(scan.width, scan.height, 3, true);
    const std::size_t rowBytes = 3 * static_cast<std::size_t>(scan.width);
    for (int stored = 0; stored < scan.height; ++stored)
        if (sampler.WantsRow(stored))
            sampler.PutRow(stored, scan.samples.data() + (scan.height - 1 - stored) * rowBytes);
    const ScreenEstimate found = sampler.Estimate();
    ASSERT_TRUE(found.found);
    ASSERT_FALSE(found.angles.empty());
    EXPECT_NEAR(found.angles.front(), 65, 3) << DescribeEstimate(found);
}

}  // namespace
