#include "tools/sample/Raster.h"

#include <cmath>

std::int32_t PixelsFromMm(double mm, double dpi)
{
    return static_cast<std::int32_t>(std::lround(mm / 25.4 * dpi));
}

Raster Raster::FromMm(double widthMm, double heightMm, double dpi)
{
    return Raster{PixelsFromMm(widthMm, dpi), PixelsFromMm(heightMm, dpi), dpi};
}
