// Runs each pass at the active filter level, or at a chosen one.
#include "filter/FilterPasses.h"

#include "filter/FusedPasses.h"
#include "filter/RowKernels.h"

// Sends a strip to the plain or the fused code, for the standard and the turbo pass alike. The two
// entry points without a level argument add the process-wide level and go through the ones that
// take it, so the choice between plain and fused is made in one place per pass.
void FilterStripAtLevel(FilterLevel level, std::uint8_t* strip, int W, int R, int bytesPerPixel, int dpi300,
                        std::uint8_t* output)
{
    // The fused rows take the three samples of a pixel at consecutive indices.
    const RowKernels* kernels = RowKernelsFor(level);
    // Null kernels mean the level has no row loops. A pixel size other than 3 also goes to the
    // plain pass, even at level Avx2.
    if (kernels == nullptr || bytesPerPixel != 3)
        FilterStripPlain(strip, W, R, bytesPerPixel, dpi300, output);
    else
        FilterStripFused(*kernels, strip, W, R, dpi300, output);
}

void FilterStripTurboAtLevel(FilterLevel level, std::uint8_t* strip, int W, int R, int bytesPerPixel, int dpi300,
                             std::uint8_t* output)
{
    const RowKernels* kernels = RowKernelsFor(level);
    // The same rule as in the standard pass; the fused call takes no bytesPerPixel.
    if (kernels == nullptr || bytesPerPixel != 3)
        FilterStripTurboPlain(strip, W, R, bytesPerPixel, dpi300, output);
    else
        FilterStripTurboFused(*kernels, strip, W, R, dpi300, output);
}

void FilterStrip(std::uint8_t* strip, int W, int R, int bytesPerPixel, int dpi300, std::uint8_t* output)
{
    FilterStripAtLevel(ActiveFilterLevel(), strip, W, R, bytesPerPixel, dpi300, output);
}

void FilterStripTurbo(std::uint8_t* strip, int W, int R, int bytesPerPixel, int dpi300, std::uint8_t* output)
{
    FilterStripTurboAtLevel(ActiveFilterLevel(), strip, W, R, bytesPerPixel, dpi300, output);
}
