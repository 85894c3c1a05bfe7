// The eight inner loops of the plain passes. Each runs over a whole strip of
// R rows of W pixels, B bytes (or elements) per pixel, and writes exactly the
// elements of its range in the output plane; every other element keeps its
// value. Input and output must be different arrays. Each loop reads like the
// formula it implements.
//
// ...Vertical kernels combine samples of one column from different rows,
// ...Horizontal kernels samples of one row from different columns. The
// three-channel kernels compute channels 0, 1 and 2 of each pixel; the turbo
// gradients only channel 2 (red), stored one element per pixel at y * W + x.
#pragma once

#include <cstdint>

namespace plain {

// Mean of the two neighbours at distance D (2 when dpi300 is nonzero, else 1).
// Rows 2..R-3, every column.
void AverageVertical(const std::uint8_t* strip, int W, int R, int B, int dpi300, std::int32_t* out);
// Every row, columns 2..W-3.
void AverageHorizontal(const std::uint8_t* strip, int W, int R, int B, int dpi300, std::int32_t* out);

// Absolute Prewitt response, 0..765. Rows 1..R-2, columns 1..W-2.
void GradientVertical(const std::uint8_t* strip, int W, int R, int B, std::int32_t* out);
void GradientHorizontal(const std::uint8_t* strip, int W, int R, int B, std::int32_t* out);
void GradientVerticalTurbo(const std::uint8_t* strip, int W, int R, int B, std::int32_t* out);
void GradientHorizontalTurbo(const std::uint8_t* strip, int W, int R, int B, std::int32_t* out);

// Undivided [1 2 1] sum over a plane of gradients. Rows 1..R-2, columns 1..W-2.
void SmoothVertical(const std::int32_t* in, int W, int R, int B, std::int32_t* out);
void SmoothHorizontal(const std::int32_t* in, int W, int R, int B, std::int32_t* out);

}  // namespace plain
