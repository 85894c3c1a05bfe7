// Per-sample steps shared by the standard and the turbo pass.
#pragma once

#include <cstddef>
#include <cstdint>

#include "filter/WeightTables.h"

namespace pass {

// The inner rows 2..R-3 of a strip of 3-byte pixels: the sample index range
// first..first+count-1 that a pass produces. count is 0 when R <= 4.
struct InnerSamples {
    std::ptrdiff_t first;
    std::ptrdiff_t count;
};

inline InnerSamples InnerSamplesOf(int W, int R)
{
    const std::ptrdiff_t rowSamples = 3 * static_cast<std::ptrdiff_t>(W);
    const std::ptrdiff_t innerRows = R > 4 ? R - 4 : 0;
    return {2 * rowSamples, rowSamples * innerRows};
}

// Activity weight of a smoothed gradient: its quarter (rounded toward minus
// infinity), clamped into the table.
inline std::int32_t ActivityWeight(const WeightTables& tables, std::int32_t v)
{
    std::int32_t q = v >> 2;
    if (q > VarianceTableSize - 1)
        q = VarianceTableSize - 1;
    else if (q < 0)
        q = 0;
    return tables.variance[q];
}

// Mix of sample s toward candidate a under weight w (0..255*255). The
// complement is taken from 65535 while the shift divides by 65536, so equal
// values v >= 1 come out as v - 1 and nothing exceeds 254.
inline std::uint8_t Blend(std::int32_t s, std::int32_t a, std::int32_t w)
{
    return static_cast<std::uint8_t>((a * w + (65535 - w) * s) >> 16);
}

// lumaPlane[i] = luma weight of strip[i] over the inner samples, from the strip as read.
inline void StoreLumaWeights(const WeightTables& tables, const std::uint8_t* strip, std::int32_t* lumaPlane,
                             InnerSamples inner)
{
    for (std::ptrdiff_t i = inner.first; i < inner.first + inner.count; ++i)
        lumaPlane[i] = tables.luma[strip[i]];
}

// dest[i] = blend of source[i] toward averagePlane[i] under edgePlane[i].
// source and dest may be the same buffer.
inline void BlendInnerSamples(const std::uint8_t* source, const std::int32_t* averagePlane,
                              const std::int32_t* edgePlane, std::uint8_t* dest, InnerSamples inner)
{
    for (std::ptrdiff_t i = inner.first; i < inner.first + inner.count; ++i)
        dest[i] = Blend(source[i], averagePlane[i], edgePlane[i]);
}

}  // namespace pass
