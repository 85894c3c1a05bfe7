// Every fast form of the measured filter that this CPU runs gives the plain
// form's bytes: random pictures of every width from 1 to 300, periods from
// 1.5 to 64 pixels, one and three channels, 8 and 16 bits, strips of random
// heights from one row up, with more rows around them than they need or
// just the context the picture has; and the pictures that push the
// arithmetic to its ends (full-range noise and checkerboards, flat extremes,
// the largest boxes and windows).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "filter/FilterForm.h"
#include "filter/MeasuredFilter.h"

namespace {

struct Picture {
    int width = 0, height = 0, channels = 0;
    std::vector<std::uint16_t> samples;  // 16-bit, or 8-bit values in 0..255
};

// Kinds of picture, all over the full range of the depth: noise; a screen
// over a ramp with hard-edged blocks and some noise; lines; a checkerboard
// of the extremes; flat with a few spikes; paper with thin strokes beside a
// screened patch, where the paper test finds paper and no paper.
constexpr int PictureKinds = 6;

Picture RandomPicture(std::mt19937& random, int kind, int width, int height, int channels, int maximum, double period)
{
    Picture picture{width, height, channels, {}};
    picture.samples.resize(static_cast<std::size_t>(width) * height * channels);
    const auto uniform = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    const int noise = uniform(0, maximum / 16);
    const double amplitude = uniform(0, maximum / 2), phase = uniform(0, 100);
    std::size_t i = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c, ++i) {
                double v = 0;
                switch (kind) {
                case 0: v = uniform(0, maximum); break;
                case 1: {
                    const double screen = amplitude * std::cos(6.2831853 * (x + phase) / period) *
                                          std::cos(6.2831853 * (y + 3 * c) / period);
                    v = maximum * (0.2 + 0.6 * x / width) + screen + uniform(-noise, noise);
                    if ((x / 13 + y / 7) % 5 == 0)
                        v = (x / 13) % 2 ? 0 : maximum;
                    break;
                }
                case 2: v = (x % 9 < 2 || (x + y) % 11 == 0) ? uniform(0, noise) : maximum - uniform(0, noise); break;
                case 3: v = ((x + y) % 2) ? maximum : 0; break;
                case 5: {
                    v = maximum * 0.9 + uniform(-noise, noise) / 4;
                    if (x % 17 < 2 || (x + 2 * y) % 23 == 0)
                        v = uniform(0, maximum / 4);
                    else if ((x / 24 + y / 20) % 3 == 0)
                        v = maximum * (0.5 + 0.4 * std::cos(6.2831853 * x / period) * std::cos(6.2831853 * y / period));
                    break;
                }
                default: v = uniform(0, 40) == 0 ? uniform(0, maximum) : maximum / 3;
                }
                picture.samples[i] = static_cast<std::uint16_t>(std::clamp<double>(v, 0, maximum));
            }
    return picture;
}

// The filter over the whole picture in strips of the given heights (the
// last repeated), each handed `extra` rows more than its context on both
// sides where the picture has them.
template <typename Sample>
std::vector<Sample> FilterWalk(MeasuredFilter& filter, const Picture& picture, const std::vector<int>& heights,
                               int extra)
{
    const std::size_t stride = static_cast<std::size_t>(picture.width) * picture.channels;
    const std::vector<Sample> in(picture.samples.begin(), picture.samples.end());
    std::vector<Sample> out(in.size());
    const int reach = filter.ContextRows() + extra;
    std::size_t strip = 0;
    for (int begin = 0; begin < picture.height; ++strip) {
        const int end = std::min(picture.height, begin + heights[std::min(strip, heights.size() - 1)]);
        const int first = std::max(0, begin - reach), last = std::min(picture.height, end + reach);
        filter.Filter(in.data() + first * stride, last - first, begin - first, end - first,
                      out.data() + begin * stride);
        begin = end;
    }
    return out;
}

// "" when equal, else where the first difference is.
template <typename Sample>
std::string FirstDifference(const std::vector<Sample>& plain, const std::vector<Sample>& fast, const Picture& p)
{
    for (std::size_t i = 0; i < plain.size(); ++i)
        if (plain[i] != fast[i]) {
            const std::size_t pixel = i / p.channels;
            std::ostringstream text;
            text << "row " << pixel / p.width << ", column " << pixel % p.width << ", channel " << i % p.channels
                 << ": plain " << plain[i] << ", fast " << fast[i];
            return text.str();
        }
    return "";
}

struct Case {
    int width, height, channels;
    bool wide;  // 16-bit samples
    MeasuredFilterSettings settings;
    int maxRows, extra;
    std::vector<int> heights;
};

std::string Describe(const Case& c)
{
    std::ostringstream text;
    text << c.width << " x " << c.height << " x " << c.channels << (c.wide ? ", 16-bit" : ", 8-bit") << ", period "
         << c.settings.period << ", smoothing " << c.settings.smoothing << ", edge reach " << c.settings.edgeReach
         << ", coherence window " << c.settings.coherenceWindow << ", screen coherence " << c.settings.screenCoherence
         << " at " << c.settings.screenCoherenceAngle << (c.settings.rowsBottomUp ? " bottom up" : "")
         << ", paper test " << c.settings.paperTest << " / " << c.settings.paperEdgeLow << " / "
         << c.settings.paperEdgeContrast << " / " << c.settings.paperLevel << " / " << c.settings.paperFlatness << " / "
         << c.settings.paperWindowShare << " / " << c.settings.paperReachShare << " / " << c.settings.paperLeastReach
         << " / " << c.settings.paperFarReach << ", strips of at most " << c.maxRows << " with " << c.extra
         << " extra rows";
    return text.str();
}

// The plain form's bytes against the form's, for one case and picture.
void ExpectSameBytes(const Case& c, const Picture& picture, FilterForm form)
{
    MeasuredFilter plain(c.width, c.channels, c.settings, c.maxRows, FilterForm::Plain);
    MeasuredFilter fast(c.width, c.channels, c.settings, c.maxRows, form);
    ASSERT_EQ(fast.Describe(), plain.Describe());
    ASSERT_EQ(fast.ContextRows(), plain.ContextRows());
    const std::string at = c.wide
                               ? FirstDifference(FilterWalk<std::uint16_t>(plain, picture, c.heights, c.extra),
                                                 FilterWalk<std::uint16_t>(fast, picture, c.heights, c.extra), picture)
                               : FirstDifference(FilterWalk<std::uint8_t>(plain, picture, c.heights, c.extra),
                                                 FilterWalk<std::uint8_t>(fast, picture, c.heights, c.extra), picture);
    EXPECT_EQ(at, "") << Describe(c) << " (" << plain.Describe() << ")";
}

class MeasuredForms : public testing::TestWithParam<FilterForm> {
protected:
    void SetUp() override
    {
        if (!FilterFormSupported(GetParam()))
            GTEST_SKIP() << "this CPU cannot run " << FilterFormName(GetParam());
    }
};

TEST_P(MeasuredForms, RandomPicturesGiveThePlainFormsBytes)
{
    std::mt19937 random(20261216);
    const auto uniform = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    const auto real = [&](double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(random);
    };
    for (int trial = 0; trial < 240; ++trial) {
        Case c;
        c.width = trial < 20 ? trial + 1 : uniform(1, 300);
        c.channels = trial % 2 ? 3 : 1;
        c.wide = trial % 4 >= 2;
        // Periods spread evenly on a log scale; the larger ones on shorter
        // pictures, which the plain form takes long over.
        const double period = std::exp(real(std::log(MinScreenPeriod), std::log(MaxScreenPeriod)));
        c.height = uniform(1, period > 20 ? 60 : 130);
        c.settings = MeasuredFilterSettings::ForPeriod(period);
        c.settings.smoothing = uniform(0, 3) == 0 ? real(0.3, 2.0) : 1.0;
        c.settings.edgeReach = uniform(0, 3) == 0 ? real(0.2, 2.5) : 1.0;
        c.settings.coherenceWindow = uniform(0, 5) == 0 ? 0.0 : uniform(0, 3) == 0 ? real(0.5, 2.0) : 2.0;
        // A screen whose own dots point one way: the line test's second
        // range, for windows that point its way, either row order.
        if (uniform(0, 1) == 0) {
            c.settings.screenCoherence = real(0.0, 0.9);
            c.settings.screenCoherenceAngle = real(-3.2, 3.2);
            c.settings.angles = uniform(1, 4);
            c.settings.rowsBottomUp = uniform(0, 1) == 0;
            c.settings.screenWayCone = uniform(0, 1) == 0 ? real(0.0, 45.0) : 45.0;
            // Lines that way by the low-pass's contrast, or not gated.
            if (uniform(0, 2) == 0) {
                c.settings.screenLineLow = uniform(0, 80);
                c.settings.screenLineHigh = uniform(0, 160);
            }
        }
        // The paper test's settings, or none.
        if (uniform(0, 3) == 0) {
            c.settings.paperTest = uniform(0, 3) != 0;
            c.settings.paperEdgeLow = uniform(0, 2) == 0 ? uniform(1, 120) : 0;
            c.settings.paperEdgeContrast = real(0.0, 200.0);
            // Levels 0 and 1 keep the paper test's values apart from bytes.
            c.settings.paperLevel = uniform(0, 3) == 0 ? uniform(0, 1) : uniform(0, 255);
            c.settings.paperFlatness = uniform(0, 300);
            c.settings.paperWindowShare = real(0.1, 2.5);
            c.settings.paperReachShare = real(0.0, 3.0);
            c.settings.paperLeastReach = uniform(0, 12);
            c.settings.paperFarReach = uniform(0, 20);
        }
        c.maxRows = uniform(1, 70);
        c.extra = uniform(0, 2) == 0 ? uniform(1, 9) : 0;
        for (int k = 0; k < 4; ++k)
            c.heights.push_back(uniform(1, c.maxRows));
        c.heights.push_back(c.maxRows);
        const Picture picture = RandomPicture(random, uniform(0, PictureKinds - 1), c.width, c.height, c.channels,
                                              c.wide ? 65535 : 255, period);
        ExpectSameBytes(c, picture, GetParam());
        if (HasFailure())
            return;
    }
}

TEST_P(MeasuredForms, TheArithmeticsEndsGiveThePlainFormsBytes)
{
    // The largest boxes (radius 65: sums of 131 samples, near 2^23) and
    // windows (129 pixels: tensor sums near 2^30), the smallest, and widths
    // narrower than the edge distance and the boxes.
    struct End {
        double period, smoothing;
        int width, height;
    };
    const End ends[] = {{64, 1, 300, 160}, {64, 3.2, 200, 300}, {64, 1, 3, 40}, {1.5, 1, 1, 9},
                        {1.5, 0.5, 64, 9}, {2.1, 1, 2, 30},     {40, 1, 7, 200}};
    std::mt19937 random(7);
    for (const End& end : ends)
        for (int channels : {1, 3})
            for (bool wide : {false, true})
                for (int kind = 0; kind < PictureKinds; ++kind) {
                    Case c{end.width, end.height, channels, wide, MeasuredFilterSettings::ForPeriod(end.period),
                           64,        0,          {64}};
                    c.settings.smoothing = end.smoothing;
                    const Picture picture =
                        RandomPicture(random, kind, c.width, c.height, channels, wide ? 65535 : 255, end.period);
                    ExpectSameBytes(c, picture, GetParam());
                    if (HasFailure())
                        return;
                }
}

INSTANTIATE_TEST_SUITE_P(FastForms, MeasuredForms,
                         testing::Values(FilterForm::Portable, FilterForm::Avx2, FilterForm::Avx512),
                         [](const testing::TestParamInfo<FilterForm>& info) { return FilterFormName(info.param); });

}  // namespace
