// What the scanner adds to the light it collects: a slight blur from its
// lens and sensor (a Gaussian of a fraction of a pixel) and noise, then
// rounding to 8-bit samples.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "tools/sample/Rgb.h"
#include "tools/sample/Rng.h"

class ScannerOptics {
public:
    ScannerOptics(double blurPixels, double noiseLevels, std::uint64_t seed);

    // Rows of the blur kernel on each side of its centre.
    int Radius() const { return static_cast<int>(kernel_.size()) - 1; }

    // Makes one output row as BMP samples (blue, green, red) from the
    // 2 * Radius() + 1 rows centred on it, top to bottom.
    void FinishRow(std::span<const Rgb* const> rows, int width, std::span<std::uint8_t> bgr);

private:
    std::vector<float> kernel_;  // centre weight first, then outward
    double noiseLevels_;
    Rng noise_;
    std::vector<Rgb> column_;  // the row after the vertical pass
};
