// Makes a sample: the continuous-tone original and the same page printed
// with halftone screens and scanned, on the same pixel grid. Rows are made
// and handed on one at a time, bottom row first (a BMP's stored order), so
// a page of any size needs only a few rows of memory.
#pragma once

#include <cstdint>
#include <span>

#include "tools/sample/Raster.h"
#include "tools/sample/ToneSource.h"

// Which inks print the page: the four process inks at the classic angles, a
// single black ink at 45 degrees on a grey page (a newspaper), or none (the
// scan of a continuous-tone photograph).
enum class PrintInks { Cmyk, Black, None };

// The dots' shape as they grow: the cosine spot (round, meeting as a
// checkerboard at 50 %), round dots that stay round until they touch, square
// dots, or elliptical dots, which join into chains along one axis of the
// screen well before they meet along the other.
enum class DotShape { Cosine, Round, Square, Ellipse };

struct SampleSettings {
    Raster raster;
    double linesPerInch = 150;
    PrintInks inks = PrintInks::Cmyk;
    DotShape dot = DotShape::Cosine;
    double angleOffset = 0;  // degrees added to every screen's angle (a page laid askew)
    // Deviation of the scanner's blur. At 0.75 pixels half the contrast
    // survives at a quarter of the sampling rate, as with a good flatbed.
    double blurPixels = 0.75;
    double noiseLevels = 2.0;  // deviation of the scanner's noise, in 8-bit levels
    std::uint64_t seed = 1;
};

// Takes finished rows: width * 3 bytes, blue, green, red.
class RowSink {
public:
    virtual ~RowSink() = default;
    virtual void Put(std::span<const std::uint8_t> bgr) = 0;
};

// original may be null when only the scan is wanted.
void GenerateSample(const SampleSettings& settings, const ToneSource& source, RowSink* original, RowSink& scan);
