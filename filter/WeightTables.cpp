// Builds the luminance and activity weight tables in double precision,
// truncating each entry toward zero.
#include "filter/WeightTables.h"

#include <cmath>

namespace {

// The arctangent is scaled by 2 / 3.14 (3.14 standing for pi), not 2 / pi:
// this constant is the double nearest to 2 / 3.14.
constexpr double ArctanScale = 0.6369426751592356;

// Every formula below stays within (-0.07, 255.07) for any 32-bit
// parameters, so truncation toward zero always lands in 0..255.
std::uint8_t TruncateToByte(double r)
{
    return static_cast<std::uint8_t>(static_cast<int>(r));
}

void BuildLumaTable(const FilterParameters& params, std::array<std::uint8_t, LumaTableSize>& table)
{
    // Squared in 64 bits: out-of-range extents can reach here and must not overflow.
    const std::int64_t extent = params.lumaExtent;
    const double e2 = static_cast<double>(extent * extent);
    for (int v = 0; v < LumaTableSize; ++v) {
        if (e2 == 0.0) {
            // A zero-width bell weighs nothing, not even at its centre (0/0 is undefined).
            table[v] = 0;
            continue;
        }
        const double d = static_cast<double>(v) - static_cast<double>(params.lumaCenter);
        table[v] = TruncateToByte(255.0 * std::exp(-(d * d) / e2));
    }
}

void BuildVarianceTable(const FilterParameters& params, std::array<std::uint8_t, VarianceTableSize>& table)
{
    const double threshold = params.varianceThreshold;
    const double extent = params.varianceExtent;
    for (int d = 0; d < VarianceTableSize; ++d) {
        if (params.varianceThreshold == 0) {
            // d / 0 is infinite (and undefined at d = 0); atan of +inf gives
            // r = -0.065, which truncates to 0 everywhere.
            table[d] = 0;
            continue;
        }
        const double t = static_cast<double>(d) / threshold - extent;
        table[d] = TruncateToByte((1.0 - std::atan(t) * ArctanScale) * 127.5);
    }
}

}  // namespace

WeightTables BuildWeightTables(const FilterParameters& params)
{
    WeightTables tables;
    BuildVarianceTable(params, tables.variance);
    BuildLumaTable(params, tables.luma);
    return tables;
}
