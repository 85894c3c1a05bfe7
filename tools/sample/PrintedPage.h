// The page printed in CMYK with an amplitude-modulated screen per ink at the
// classic angles (cyan 15, magenta 75, yellow 0, black 45 degrees), as a
// scanner's pixels see it: each pixel is the mean reflectance of the print
// over the pixel's area. A page printed in black alone (a newspaper) is
// grey and has the black screen only; a page printed without a screen is
// the tone itself.
//
// The print is sampled on a grid as fine as a 2400 dpi imagesetter's, so
// the dots keep their shape whatever the scan resolution.
#pragma once

#include <array>
#include <span>

#include "tools/sample/HalftoneScreen.h"
#include "tools/sample/Raster.h"
#include "tools/sample/Rgb.h"
#include "tools/sample/SampleGenerator.h"

class PrintedPage {
public:
    static constexpr double ImagesetterDpi = 2400;

    explicit PrintedPage(const SampleSettings& settings);

    // Scans row y of the print made from tone, the asked colour per pixel.
    void ScanRow(int y, std::span<const Rgb> tone, std::span<Rgb> seen) const;

    // Print samples per pixel along each axis.
    int SubSamples() const { return subSamples_; }

private:
    Raster raster_;
    PrintInks inks_;
    int subSamples_;
    std::array<HalftoneScreen, 4> screens_;  // cyan, magenta, yellow, black
};
