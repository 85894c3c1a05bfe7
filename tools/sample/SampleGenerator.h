// Makes a sample: the continuous-tone original and the same page printed
// with halftone screens and scanned, on the same pixel grid. Rows are made
// and handed on one at a time, bottom row first (a BMP's stored order), so
// a page of any size needs only a few rows of memory.
#pragma once

#include <cstdint>
#include <span>

#include "tools/sample/Raster.h"
#include "tools/sample/ToneSource.h"

struct SampleSettings {
    Raster raster;
    double linesPerInch = 150;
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
