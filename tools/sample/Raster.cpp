/*
 * Converts between lengths in mm and whole pixels, rounding sizes to the nearest pixel and placing
 * edges by pixel centres.
 */
#include "tools/sample/Raster.h"

#include <algorithm>
#include <cmath>

std::int32_t PixelsFromMm(double mm, double dpi)
{
    return static_cast<std::int32_t>(std::lround(mm / 25.4 * dpi));
}

int Raster::FirstCentreAtOrPast(double mm, int count) const
{
    // At 600 dpi, 1 mm is 23.62 pixels, and ceil(23.12) = 24 is the first pixel whose centre is
    // past it. The clamp keeps the result usable as a range end for positions off the page.
    return std::clamp(static_cast<int>(std::ceil(mm / PitchMm() - 0.5)), 0, count);
}

Raster Raster::FromMm(double widthMm, double heightMm, double dpi)
{
    return Raster{PixelsFromMm(widthMm, dpi), PixelsFromMm(heightMm, dpi), dpi};
}
