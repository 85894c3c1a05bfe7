// The per-row loops of the fused passes, one table per level. Each loop
// covers the index range [first, end) of one row and nothing else; the fused
// passes choose the ranges so that every read stays inside the row, and do
// the outer columns themselves.
//
// Value ranges, which let every loop work in 16-bit lanes: a sample is
// 0..255; a gradient, a difference of two 3-sample sums, 0..765; a smoothed
// gradient, at most 4 * 765 = 3060, so its quarter is at most 765 and needs
// no clamp; a weight is 0..255, and a blend weight, the product of two,
// at most 255 * 255 = 65025, which still fits an unsigned 16-bit lane.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "filter/FilterForm.h"
#include "filter/WeightTables.h"

// A filter's weight tables in every shape a level looks them up in, made
// once with the filter: bytes for the plain loops, the AVX-512 permutes and
// the AVX2 shuffles (which hold the byte tables in registers), 32-bit
// entries for the AVX2 gathers of a variance table too long to shuffle.
struct RowTables {
    explicit RowTables(const WeightTables& tables);

    WeightTables bytes;
    // The first index from which every entry of the variance table is its
    // last: an index past it may be taken as it.
    int varianceSettled = 0;
    alignas(64) std::array<std::int32_t, VarianceTableSize> varianceWide;
};

struct RowKernels {
    // g[k] = |(below[k-step] + below[k] + below[k+step]) - (above[k-step] + above[k] + above[k+step])|
    using GradientAcross = void (*)(const std::uint8_t* above, const std::uint8_t* below, std::uint16_t* g,
                                    std::ptrdiff_t first, std::ptrdiff_t end);
    // aw[k] = variance[(g0[k] + 2 * g1[k] + g2[k]) >> 2]
    using WeighSmoothed = void (*)(const RowTables& t, const std::uint16_t* g0, const std::uint16_t* g1,
                                   const std::uint16_t* g2, std::uint8_t* aw, std::ptrdiff_t first, std::ptrdiff_t end);
    // v[k] = r0[k] + r1[k] + r2[k]
    using SumRows = void (*)(const std::uint8_t* r0, const std::uint8_t* r1, const std::uint8_t* r2, std::uint16_t* v,
                             std::ptrdiff_t first, std::ptrdiff_t end);
    // The activity weight along a row from column sums v:
    // aw[k] = variance[(|v[k] - v[k-2s]| + 2 |v[k+s] - v[k-s]| + |v[k+2s] - v[k]|) >> 2]
    using WeighAlong = void (*)(const RowTables& t, const std::uint16_t* v, std::uint8_t* aw, std::ptrdiff_t first,
                                std::ptrdiff_t end);
    // out[k] = blend of s[k] toward (up[k] + down[k]) >> 1 under aw[k] * luma[read[k]]
    using BlendAcross = void (*)(const RowTables& t, const std::uint8_t* s, const std::uint8_t* read,
                                 const std::uint8_t* up, const std::uint8_t* down, const std::uint8_t* aw,
                                 std::uint8_t* out, std::ptrdiff_t first, std::ptrdiff_t end);
    // out[k] = blend of s[k] toward (s[k-d] + s[k+d]) >> 1 under aw[k] * luma[read[k]]
    using BlendAlong = void (*)(const RowTables& t, const std::uint8_t* s, const std::uint8_t* read,
                                const std::uint8_t* aw, std::ptrdiff_t d, std::uint8_t* out, std::ptrdiff_t first,
                                std::ptrdiff_t end);
    // red[x] = row[3x + 2], x in [0, pixels)
    using TakeRed = void (*)(const std::uint8_t* row, std::uint8_t* red, std::ptrdiff_t pixels);
    // perSample[3x + c] = perPixel[x], x in [0, pixels)
    using SpreadPixels = void (*)(const std::uint8_t* perPixel, std::uint8_t* perSample, std::ptrdiff_t pixels);

    GradientAcross gradientSamples;  // neighbouring pixels of one channel (step 3)
    GradientAcross gradientPixels;   // a row of one value per pixel (step 1)
    WeighSmoothed weighSmoothed;
    SumRows sumRows;
    WeighAlong weighAlongSamples;  // s = 3
    WeighAlong weighAlongPixels;   // s = 1
    BlendAcross blendAcross;
    BlendAlong blendAlong;
    TakeRed takeRed;
    SpreadPixels spreadPixels;
};

// The table of a fused form (Portable, Avx2 or Avx512); nullptr for Plain.
const RowKernels* RowKernelsFor(FilterForm form);

namespace portable {
extern const RowKernels RowKernelTable;
}
namespace avx2 {
extern const RowKernels RowKernelTable;
}
namespace avx512 {
extern const RowKernels RowKernelTable;
}
