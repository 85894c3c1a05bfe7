// The eight kernels written row by row over contiguous samples, so that a
// compiler turns them into vector loops for whichever instruction set the
// including file is built with. They assume 3 bytes per pixel and leave any
// other layout to the plain kernels. Each including file gets its own copy
// (internal linkage), so no copy can stand in for another.
#pragma once

#include <cstddef>
#include <cstdint>

#include "filter/Kernels.h"

namespace {
namespace kernel_loops {

using u8 = std::uint8_t;
using Index = std::ptrdiff_t;

// Any nonzero flag counts as set, not just 1.
inline int Distance(int dpi300)
{
    return dpi300 != 0 ? 2 : 1;
}

inline int AbsDifference(int a, int b)
{
    return a > b ? a - b : b - a;
}

// A [1 2 1] sum wraps like the plain kernels' 32-bit additions.
inline std::int32_t SmoothedSum(std::int32_t a, std::int32_t b, std::int32_t c)
{
    // Signed overflow would be undefined, so the sum is formed unsigned, modulo 2^32. It is not
    // divided by the weight total: 1, 2, 3 gives 1 + 4 + 3 = 8.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + 2u * static_cast<std::uint32_t>(b) +
                                     static_cast<std::uint32_t>(c));
}

// Means of the samples one or two rows above and below. The two rows at either end are left
// unwritten at both distances, so a strip of fewer than 5 rows writes nothing.
void AverageVertical(const u8* S, int W, int R, int B, int dpi300, std::int32_t* out)
{
    // The plain:: prefix is needed: unqualified, the name would find this very function and
    // recurse without end.
    if (B != 3)
        return plain::AverageVertical(S, W, R, B, dpi300, out);
    // Widening W first keeps the row size and the offsets built on it out of int arithmetic.
    const Index rs = 3 * Index{W};
    const Index d = Distance(dpi300) * rs;
    for (Index y = 2; y <= R - 3; ++y) {
        // __restrict promises that the output does not overlap the strip. Without it, byte reads
        // could alias the stores and hinder vectorising; callers must keep the buffers apart.
        const u8* __restrict row = S + y * rs;
        std::int32_t* __restrict o = out + y * rs;
        // The middle sample does not enter its own mean, and halves round down: 10 and 13 give 23
        // >> 1 = 11.
        for (Index k = 0; k < rs; ++k)
            o[k] = (row[k - d] + row[k + d]) >> 1;
    }
}

void AverageHorizontal(const u8* S, int W, int R, int B, int dpi300, std::int32_t* out)
{
    if (B != 3)
        return plain::AverageHorizontal(S, W, R, B, dpi300, out);
    const Index rs = 3 * Index{W};
    // The distance is in bytes, 3 or 6, so both neighbours belong to the same channel as the
    // sample.
    const Index d = 3 * Distance(dpi300);
    for (Index y = 0; y < R; ++y) {
        const u8* __restrict row = S + y * rs;
        std::int32_t* __restrict o = out + y * rs;
        // Two pixels are skipped at each end whatever the distance; rows narrower than 5 pixels
        // get no output. Neighbours lie in the same row, so the first and last rows are filtered
        // too.
        for (Index k = 6; k < rs - 6; ++k)
            o[k] = (row[k - d] + row[k + d]) >> 1;
    }
}

// Sums three same-channel neighbours in the row below and in the row above, then takes the
// absolute difference, 0 to 765. Three samples of 20 below and three of 10 above give 60 - 30 =
// 30.
void GradientVertical(const u8* S, int W, int R, int B, std::int32_t* out)
{
    if (B != 3)
        return plain::GradientVertical(S, W, R, B, out);
    const Index rs = 3 * Index{W};
    for (Index y = 1; y <= R - 2; ++y) {
        const u8* __restrict above = S + (y - 1) * rs;
        const u8* __restrict below = S + (y + 1) * rs;
        std::int32_t* __restrict o = out + y * rs;
        for (Index k = 3; k < rs - 3; ++k)
            o[k] = AbsDifference(below[k - 3] + below[k] + below[k + 3], above[k - 3] + above[k] + above[k + 3]);
    }
}

// Compares the three-row column sum one pixel to the right with the one to the left. The border
// rows and border pixels keep whatever the output held.
void GradientHorizontal(const u8* S, int W, int R, int B, std::int32_t* out)
{
    if (B != 3)
        return plain::GradientHorizontal(S, W, R, B, out);
    const Index rs = 3 * Index{W};
    for (Index y = 1; y <= R - 2; ++y) {
        const u8* __restrict a = S + (y - 1) * rs;
        const u8* __restrict m = S + y * rs;
        const u8* __restrict b = S + (y + 1) * rs;
        std::int32_t* __restrict o = out + y * rs;
        for (Index k = 3; k < rs - 3; ++k)
            o[k] = AbsDifference(a[k + 3] + m[k + 3] + b[k + 3], a[k - 3] + m[k - 3] + b[k - 3]);
    }
}

void GradientVerticalTurbo(const u8* S, int W, int R, int B, std::int32_t* out)
{
    if (B != 3)
        return plain::GradientVerticalTurbo(S, W, R, B, out);
    const Index rs = 3 * Index{W};
    for (Index y = 1; y <= R - 2; ++y) {
        // The offset of 2 lands on the third byte of a pixel, so index 3 * x reads that one
        // channel of pixel x.
        const u8* __restrict above = S + (y - 1) * rs + 2;
        const u8* __restrict below = S + (y + 1) * rs + 2;
        // The output holds one value per pixel, so its rows are W apart, not 3 * W as in the
        // strip.
        std::int32_t* __restrict o = out + y * W;
        for (Index x = 1; x < W - 1; ++x)
            o[x] = AbsDifference(below[3 * x - 3] + below[3 * x] + below[3 * x + 3],
                                 above[3 * x - 3] + above[3 * x] + above[3 * x + 3]);
    }
}

void GradientHorizontalTurbo(const u8* S, int W, int R, int B, std::int32_t* out)
{
    if (B != 3)
        return plain::GradientHorizontalTurbo(S, W, R, B, out);
    const Index rs = 3 * Index{W};
    for (Index y = 1; y <= R - 2; ++y) {
        // Same third-byte offset on all three rows, so the column sums stay within one channel.
        const u8* __restrict a = S + (y - 1) * rs + 2;
        const u8* __restrict m = S + y * rs + 2;
        const u8* __restrict b = S + (y + 1) * rs + 2;
        std::int32_t* __restrict o = out + y * W;
        for (Index x = 1; x < W - 1; ++x)
            o[x] =
                AbsDifference(a[3 * x + 3] + m[3 * x + 3] + b[3 * x + 3], a[3 * x - 3] + m[3 * x - 3] + b[3 * x - 3]);
    }
}

// Rows 0 and R - 1 of the input are read though the gradient kernels never write them, so they
// must hold defined values beforehand. Input and output must not overlap.
void SmoothVertical(const std::int32_t* P, int W, int R, int B, std::int32_t* out)
{
    if (B != 3)
        return plain::SmoothVertical(P, W, R, B, out);
    const Index rs = 3 * Index{W};
    for (Index y = 1; y <= R - 2; ++y) {
        const std::int32_t* __restrict a = P + (y - 1) * rs;
        const std::int32_t* __restrict m = P + y * rs;
        const std::int32_t* __restrict b = P + (y + 1) * rs;
        std::int32_t* __restrict o = out + y * rs;
        for (Index k = 3; k < rs - 3; ++k)
            o[k] = SmoothedSum(a[k], m[k], b[k]);
    }
}

// Reads only its own row, yet skips the first and last rows as the vertical form does. Pixel
// columns 0 and W - 1 are read but not written.
void SmoothHorizontal(const std::int32_t* P, int W, int R, int B, std::int32_t* out)
{
    if (B != 3)
        return plain::SmoothHorizontal(P, W, R, B, out);
    const Index rs = 3 * Index{W};
    for (Index y = 1; y <= R - 2; ++y) {
        const std::int32_t* __restrict m = P + y * rs;
        std::int32_t* __restrict o = out + y * rs;
        for (Index k = 3; k < rs - 3; ++k)
            o[k] = SmoothedSum(m[k - 3], m[k], m[k + 3]);
    }
}

// Positional like any KernelTable initialiser: the order here must follow the struct's fields.
constexpr KernelTable Table = {AverageVertical,       AverageHorizontal,       GradientVertical, GradientHorizontal,
                               GradientVerticalTurbo, GradientHorizontalTurbo, SmoothVertical,   SmoothHorizontal};

}  // namespace kernel_loops
}  // namespace
