// The printed-and-scanned page really carries the screens: each ink's dots
// sit on a grid at its own angle and ruling, and the scan keeps the mean
// tone that was asked for.
#include <algorithm>
#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

#include "tests/tools/SampleTestSupport.h"

namespace {

enum Channel { Blue = 0, Green = 1, Red = 2 };

// A flat colour, 40 x 40 screen cells of a 150 lpi print scanned at 600 dpi.
RowsInMemory ScanOfFlatColour(Rgb colour, double noiseLevels = 2.0)
{
    SampleSettings settings;
    settings.raster = {160, 160, 600};
    settings.linesPerInch = 150;
    settings.noiseLevels = noiseLevels;
    RowsInMemory original, scan;
    GenerateSample(settings, FlatTone(colour), &original, scan);
    return scan;
}

// The two basis frequencies of a square screen at angle degrees
// (counter-clockwise as the page is seen, so with y down the first one
// points up and to the right) and f cycles per pixel.
struct Frequency {
    double fx, fy;
};
std::array<Frequency, 2> ScreenFrequencies(double degrees, double f)
{
    const double a = degrees * std::numbers::pi / 180;
    return {{{f * std::cos(a), -f * std::sin(a)}, {f * std::sin(a), f * std::cos(a)}}};
}

struct SingleInkCase {
    const char* ink;
    Rgb colour;  // a colour that only this ink prints, at 30 % coverage
    Channel channel;
    double angle;
};

class SingleInkScreen : public ::testing::TestWithParam<SingleInkCase> {};

TEST_P(SingleInkScreen, PeaksAtItsOwnAngleAndNoOther)
{
    const SingleInkCase& ink = GetParam();
    const RowsInMemory scan = ScanOfFlatColour(ink.colour);
    const double f = 150.0 / 600.0;  // lines per inch over pixels per inch

    double weakestOwn = 1e300;
    for (const Frequency& k : ScreenFrequencies(ink.angle, f))
        weakestOwn = std::min(weakestOwn, PowerAt(scan, ink.channel, k.fx, k.fy));
    // A dot pattern of 30 % coverage has an amplitude of tens of levels even
    // through the scanner's blur: far above the noise's power of a few.
    EXPECT_GT(weakestOwn, 1e4) << ink.ink;

    for (double other : {0.0, 15.0, 45.0, 75.0}) {
        if (other == ink.angle)
            continue;
        for (const Frequency& k : ScreenFrequencies(other, f))
            EXPECT_LT(PowerAt(scan, ink.channel, k.fx, k.fy), weakestOwn / 100)
                << ink.ink << " shows a screen at " << other << " degrees";
    }
}

INSTANTIATE_TEST_SUITE_P(Inks, SingleInkScreen,
                         ::testing::Values(SingleInkCase{"cyan", {0.7f, 1, 1}, Red, 15},
                                           SingleInkCase{"magenta", {1, 0.7f, 1}, Green, 75},
                                           SingleInkCase{"yellow", {1, 1, 0.7f}, Blue, 0}));

TEST(GreyScreen, CarriesAllFourScreens)
{
    // Grey prints with all four inks; black reaches every channel.
    const RowsInMemory scan = ScanOfFlatColour({0.6f, 0.6f, 0.6f});
    const double f = 150.0 / 600.0;
    for (double angle : {0.0, 15.0, 45.0, 75.0})
        for (const Frequency& k : ScreenFrequencies(angle, f)) {
            const double strongest = std::max(
                {PowerAt(scan, Blue, k.fx, k.fy), PowerAt(scan, Green, k.fx, k.fy), PowerAt(scan, Red, k.fx, k.fy)});
            EXPECT_GT(strongest, 1e3) << "no screen at " << angle << " degrees";
        }
    // Half the ruling is no screen's frequency.
    for (const Frequency& k : ScreenFrequencies(45, f / 2))
        EXPECT_LT(PowerAt(scan, Red, k.fx, k.fy), 1e3);
}

struct ToneCase {
    const char* name;
    Rgb colour;
};

class MeanTone : public ::testing::TestWithParam<ToneCase> {};

TEST_P(MeanTone, MatchesTheOriginal)
{
    const ToneCase& tone = GetParam();
    SampleSettings settings;
    settings.raster = {160, 160, 600};
    RowsInMemory original, scan;
    GenerateSample(settings, FlatTone(tone.colour), &original, scan);
    // The original is the colour rounded to levels; the scan averages the
    // dots, whose share of each cell is the ink's coverage.
    const float channels[3] = {tone.colour.b, tone.colour.g, tone.colour.r};
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(original.Mean(c), std::round(channels[c] * 255), 1e-9) << tone.name << " channel " << c;
        EXPECT_NEAR(scan.Mean(c), channels[c] * 255, 2.0) << tone.name << " channel " << c;
    }
}

INSTANTIATE_TEST_SUITE_P(Tones, MeanTone,
                         ::testing::Values(ToneCase{"dark_grey", {0.2f, 0.2f, 0.2f}},
                                           ToneCase{"mid_grey", {0.5f, 0.5f, 0.5f}},
                                           ToneCase{"light_grey", {0.85f, 0.85f, 0.85f}},
                                           ToneCase{"skin", {0.93f, 0.74f, 0.62f}},
                                           ToneCase{"sky", {0.2f, 0.4f, 0.78f}}, ToneCase{"paper", {1, 1, 1}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ScannerBlur, SoftensTheDotsWithoutMovingTheTone)
{
    // Without blur the 600 dpi scan of 150 lpi dots swings almost from ink
    // to paper; the scanner's blur lowers the swing, never the mean.
    SampleSettings sharp, soft;
    sharp.raster = soft.raster = {160, 160, 600};
    sharp.noiseLevels = soft.noiseLevels = 0;
    sharp.blurPixels = 0;
    soft.blurPixels = 1.0;
    RowsInMemory sharpScan, softScan;
    GenerateSample(sharp, FlatTone({0.5f, 0.5f, 0.5f}), nullptr, sharpScan);
    GenerateSample(soft, FlatTone({0.5f, 0.5f, 0.5f}), nullptr, softScan);
    const auto spread = [](const RowsInMemory& scan) {
        int low = 255, high = 0;
        for (int y = 0; y < scan.Height(); ++y)
            for (int x = 0; x < scan.Width(); ++x) {
                low = std::min(low, scan.At(x, y, Red));
                high = std::max(high, scan.At(x, y, Red));
            }
        return high - low;
    };
    EXPECT_GT(spread(sharpScan), 200);
    EXPECT_LT(spread(softScan), spread(sharpScan) * 3 / 4);
    EXPECT_NEAR(softScan.Mean(Red), sharpScan.Mean(Red), 1.0);
}

}  // namespace
