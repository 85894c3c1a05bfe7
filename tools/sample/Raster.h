// The pixel grid that a page is sampled on: the original and the scan share
// it, so the two pictures can be compared pixel for pixel.
#pragma once

#include <cstdint>

// The number of pixels that span a length at a resolution, rounded to the
// nearest (an A4 page, 210 x 297 mm, is 4961 x 7016 pixels at 600 dpi).
std::int32_t PixelsFromMm(double mm, double dpi);

struct Raster {
    std::int32_t width = 0;
    std::int32_t height = 0;
    double dpi = 600;

    static Raster FromMm(double widthMm, double heightMm, double dpi);

    double PitchMm() const { return 25.4 / dpi; }
    double WidthMm() const { return width * PitchMm(); }
    double HeightMm() const { return height * PitchMm(); }
    // Page position, in mm from the top left corner, of a pixel's centre.
    double X(int column) const { return (column + 0.5) * PitchMm(); }
    double Y(int row) const { return (row + 0.5) * PitchMm(); }
    // The first of count pixels whose centre lies at or past position mm.
    int FirstCentreAtOrPast(double mm, int count) const;
};
