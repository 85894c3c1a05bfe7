// The two filter passes computed row by row: both directions of a band of
// rows in one sweep while the rows are still in cache, with the per-row loops
// of a filter level. The strip and the output come out byte for byte as the
// plain passes leave them.
//
// The planes are not filled as the plain passes fill them: only the elements
// that a later pass of the same job reads are kept, namely the activity
// weights at the two outer pixel columns of every inner row (ActivityPlane),
// which the next strip starts from. Of EdgePlane the turbo pass reads the
// elements at pixel columns 0 and W-1 of rows 2..5, which no turbo pass writes.
#pragma once

#include <cstdint>

#include "filter/RowKernels.h"

void FilterStripFused(const RowKernels& kernels, std::uint8_t* strip, int W, int R, int dpi300, std::uint8_t* output);
void FilterStripTurboFused(const RowKernels& kernels, std::uint8_t* strip, int W, int R, int dpi300,
                           std::uint8_t* output);

// Gives back the row buffers the fused passes keep between strips.
void ReleaseFusedScratch();
