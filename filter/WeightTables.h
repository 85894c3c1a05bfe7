// The two weight tables that turn a sample value and a local activity into
// weights 0..255, built from a filter's parameters once, when it is made.
#pragma once

#include <array>
#include <cstdint>

#include "filter/FilterParams.h"

inline constexpr int LumaTableSize = 256;
inline constexpr int VarianceTableSize = 768;

struct WeightTables {
    // Weight of a sample by its own value: a bell around lumaCenter.
    std::array<std::uint8_t, LumaTableSize> luma;
    // Weight of a sample by its activity (a quartered, clamped smoothed
    // gradient): a falling arctangent step that passes 127 at
    // varianceThreshold * varianceExtent.
    std::array<std::uint8_t, VarianceTableSize> variance;
};

WeightTables BuildWeightTables(const FilterParameters& params);
