// The plain form of the two filter passes, the reference: every step a flat
// loop over its range, as the arithmetic reads, over the four working planes.
//
// Each filters one strip of R rows of W pixels (3 bytes per pixel, in the
// file's blue, green, red order) first along the columns, in place on the
// strip's inner rows 2..R-3, then along the rows into the same rows of the
// output buffer: output rows 2..R-3 are written and no other output byte;
// strip rows 2..R-3 are rewritten with the first direction's result and rows
// 0, 1, R-2, R-1 are left alone; no row outside 0..R-1 is read. The planes
// hold at least 3 * W * R elements; what a pass leaves in them feeds the
// next strip's pass at the image's outer columns.
#pragma once

#include <cstdint>

#include "filter/WeightTables.h"
#include "filter/WorkingPlanes.h"

namespace plain {

// Standard pass: activity measured on every sample.
void FilterStrip(const WeightTables& tables, WorkingPlanes& planes, std::uint8_t* strip, int W, int R, bool dpi300,
                 std::uint8_t* output);

// Turbo pass: activity measured once per pixel on its red byte, shared by
// the pixel's three samples.
void FilterStripTurbo(const WeightTables& tables, WorkingPlanes& planes, std::uint8_t* strip, int W, int R, bool dpi300,
                      std::uint8_t* output);

}  // namespace plain
