/*
 * Turns a row of tone into what a scanner sees of its print. Each pixel is first separated into
 * four ink coverages, which all the print samples inside it share; the screens then decide sample
 * by sample which inks are present, and the colours of those ink combinations are averaged.
 * Nothing is kept between rows.
 */
#include "tools/sample/PrintedPage.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "tools/sample/Separation.h"

// At 600 dpi there are 2400 / 600 = 4 samples along each axis, 16 per pixel. Above 4800 dpi the
// quotient rounds to 0, and the lower limit of 1 keeps the divisions by subSamples_ valid.
PrintedPage::PrintedPage(const SampleSettings& settings)
    : raster_(settings.raster), inks_(settings.inks),
      subSamples_(std::max(1, static_cast<int>(std::lround(ImagesetterDpi / settings.raster.dpi)))),
      screens_{HalftoneScreen(15 + settings.angleOffset, settings.linesPerInch, settings.dot),
               HalftoneScreen(75 + settings.angleOffset, settings.linesPerInch, settings.dot),
               HalftoneScreen(0 + settings.angleOffset, settings.linesPerInch, settings.dot),
               HalftoneScreen(45 + settings.angleOffset, settings.linesPerInch, settings.dot)}
{
}

void PrintedPage::ScanRow(int y, std::span<const Rgb> tone, std::span<Rgb> seen) const
{
    const int width = raster_.width;
    if (inks_ == PrintInks::None) {
        std::copy(tone.begin(), tone.end(), seen.begin());
        return;
    }
    // Each pixel's tone sets the coverage of every print sample inside it.
    std::vector<std::array<std::uint32_t, 4>> levels(width);
    for (int x = 0; x < width; ++x) {
        // A black-only page is grey: black covers what the grey leaves.
        const Cmyk inks = inks_ == PrintInks::Black ? Cmyk{0, 0, 0, 1.0 - std::clamp(double{tone[x].g}, 0.0, 1.0)}
                                                    : Separate(tone[x]);
        levels[x] = {HalftoneScreen::CoverageLevel(inks.c), HalftoneScreen::CoverageLevel(inks.m),
                     HalftoneScreen::CoverageLevel(inks.y), HalftoneScreen::CoverageLevel(inks.k)};
    }
    // The row gathers sums over all sub-rows and may still hold an older scan, so it is cleared to
    // black; a default Rgb would be white.
    std::fill(seen.begin(), seen.end(), Rgb{0, 0, 0});

    const auto& combinations = InkCombinations();
    const double pitch = raster_.PitchMm();
    const double step = pitch / subSamples_;
    for (int sy = 0; sy < subSamples_; ++sy) {
        const double yMm = (y + (sy + 0.5) / subSamples_) * pitch;
        std::array<HalftoneScreen::Walk, 4> walks;
        for (int ink = 0; ink < 4; ++ink)
            walks[ink] = screens_[ink].Start(step / 2, yMm, step);
        for (int x = 0; x < width; ++x) {
            Rgb sum{0, 0, 0};
            for (int sx = 0; sx < subSamples_; ++sx) {
                // Bit 0 is cyan, 1 magenta, 2 yellow and 3 black, so cyan with yellow looks up
                // combination 1 + 4 = 5.
                unsigned inked = 0;
                for (int ink = 0; ink < 4; ++ink) {
                    if (screens_[ink].Inked(walks[ink], levels[x][ink]))
                        inked |= 1u << ink;
                    // The walk moves on whether or not the ink printed, and carries on into the
                    // next pixel, which keeps all four screens at the same page position.
                    walks[ink].Step();
                }
                const Rgb& spot = combinations[inked];
                sum.r += spot.r;
                sum.g += spot.g;
                sum.b += spot.b;
            }
            seen[x].r += sum.r;
            seen[x].g += sum.g;
            seen[x].b += sum.b;
        }
    }
    const double share = 1.0 / (subSamples_ * subSamples_);
    for (Rgb& pixel : seen)
        pixel = Scale(pixel, share);
}
