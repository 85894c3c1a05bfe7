// The per-row loops of the fused passes as plain C++, for the portable level
// and for whatever a vector level does not write with intrinsics. Each file
// that includes this gets its own copy (internal linkage), compiled with that
// file's instruction set, so no copy can stand in for another.
#pragma once

#include <cstddef>
#include <cstdint>

#include "filter/RowKernels.h"

namespace {
namespace loops {

using u8 = std::uint8_t;
using u16 = std::uint16_t;
using Index = std::ptrdiff_t;

inline u16 AbsDifference(int a, int b)
{
    return static_cast<u16>(a > b ? a - b : b - a);
}

// The blend of a pass: (a * w + (65535 - w) * s) >> 16, exact in 32 bits.
inline u8 Blend(int s, int a, int w)
{
    return static_cast<u8>((a * w + (65535 - w) * s) >> 16);
}

template <int step>
inline void GradientAcross(const u8* __restrict above, const u8* __restrict below, u16* __restrict g, Index first,
                           Index end)
{
    for (Index k = first; k < end; ++k)
        g[k] =
            AbsDifference(below[k - step] + below[k] + below[k + step], above[k - step] + above[k] + above[k + step]);
}

inline void WeighSmoothed(const RowTables& t, const u16* __restrict g0, const u16* __restrict g1,
                          const u16* __restrict g2, u8* __restrict aw, Index first, Index end)
{
    const u8* __restrict variance = t.bytes.variance.data();
    for (Index k = first; k < end; ++k)
        aw[k] = variance[(g0[k] + 2 * g1[k] + g2[k]) >> 2];
}

inline void SumRows(const u8* __restrict r0, const u8* __restrict r1, const u8* __restrict r2, u16* __restrict v,
                    Index first, Index end)
{
    for (Index k = first; k < end; ++k)
        v[k] = static_cast<u16>(r0[k] + r1[k] + r2[k]);
}

template <int s>
inline void WeighAlong(const RowTables& t, const u16* __restrict v, u8* __restrict aw, Index first, Index end)
{
    const u8* __restrict variance = t.bytes.variance.data();
    for (Index k = first; k < end; ++k) {
        const int smoothed = AbsDifference(v[k], v[k - 2 * s]) + 2 * AbsDifference(v[k + s], v[k - s]) +
                             AbsDifference(v[k + 2 * s], v[k]);
        aw[k] = variance[smoothed >> 2];
    }
}

inline void BlendAcross(const RowTables& t, const u8* __restrict s, const u8* __restrict read, const u8* __restrict up,
                        const u8* __restrict down, const u8* __restrict aw, u8* __restrict out, Index first, Index end)
{
    const u8* __restrict luma = t.bytes.luma.data();
    for (Index k = first; k < end; ++k)
        out[k] = Blend(s[k], (up[k] + down[k]) >> 1, aw[k] * luma[read[k]]);
}

inline void BlendAlong(const RowTables& t, const u8* __restrict s, const u8* __restrict read, const u8* __restrict aw,
                       Index d, u8* __restrict out, Index first, Index end)
{
    const u8* __restrict luma = t.bytes.luma.data();
    for (Index k = first; k < end; ++k)
        out[k] = Blend(s[k], (s[k - d] + s[k + d]) >> 1, aw[k] * luma[read[k]]);
}

inline void TakeRed(const u8* __restrict row, u8* __restrict red, Index pixels)
{
    for (Index x = 0; x < pixels; ++x)
        red[x] = row[3 * x + 2];
}

inline void SpreadPixels(const u8* __restrict perPixel, u8* __restrict perSample, Index pixels)
{
    for (Index x = 0; x < pixels; ++x) {
        perSample[3 * x] = perPixel[x];
        perSample[3 * x + 1] = perPixel[x];
        perSample[3 * x + 2] = perPixel[x];
    }
}

}  // namespace loops
}  // namespace
