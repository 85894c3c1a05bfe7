// The two filter passes. Each filters one strip of R rows of W pixels
// (3 bytes per pixel, in the file's blue, green, red order) first along the
// columns, in place on the strip's inner rows 2..R-3, then along the rows
// into the same rows of the output buffer.
//
// Contract the image job relies on: output rows 2..R-3 are written and no
// other output byte; strip rows 2..R-3 are rewritten with the first
// direction's result and rows 0, 1, R-2, R-1 are left alone; no row outside
// 0..R-1 is read. InitFilter must have run with planes of at least 3 * W * R
// elements.
#pragma once

#include <cstdint>

#include "filter/FilterLevel.h"

// Standard pass: activity measured on every sample.
void FilterStrip(std::uint8_t* strip, int W, int R, int bytesPerPixel, int dpi300, std::uint8_t* output);

// Turbo pass: activity measured once per pixel on its red byte, shared by
// the pixel's three samples.
void FilterStripTurbo(std::uint8_t* strip, int W, int R, int bytesPerPixel, int dpi300, std::uint8_t* output);

// The passes above run at the active filter level (FilterLevel.h). These run
// at a chosen one, for tests and benchmarks that compare levels; a level the
// CPU cannot run must not be chosen.
//
// The plain level fills the four working planes step by step; the fused
// levels keep only what a later pass reads (FusedPasses.h). Strip, output
// and every later pass come out the same.
void FilterStripAtLevel(FilterLevel level, std::uint8_t* strip, int W, int R, int bytesPerPixel, int dpi300,
                        std::uint8_t* output);
void FilterStripTurboAtLevel(FilterLevel level, std::uint8_t* strip, int W, int R, int bytesPerPixel, int dpi300,
                             std::uint8_t* output);

// The scalar passes, each step a flat loop over its range as the arithmetic reads.
void FilterStripPlain(std::uint8_t* strip, int W, int R, int bytesPerPixel, int dpi300, std::uint8_t* output);
void FilterStripTurboPlain(std::uint8_t* strip, int W, int R, int bytesPerPixel, int dpi300, std::uint8_t* output);
