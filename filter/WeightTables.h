// The two weight tables that turn a sample value and a local activity into
// weights 0..255. Rebuilt from FilterParams at the start of every job.
#pragma once

#include <cstdint>

#include "filter/FilterParams.h"

inline constexpr int LumaTableSize = 256;
inline constexpr int VarianceTableSize = 768;

// Weight of a sample by its own value: a bell around lumaCenter.
extern std::uint8_t LumaTable[LumaTableSize];
// Weight of a sample by its activity (a quartered, clamped smoothed gradient):
// a falling arctangent step that passes 127 at varianceThreshold * varianceExtent.
extern std::uint8_t VarianceTable[VarianceTableSize];

void BuildLumaTable(const FilterParameters& params);
void BuildVarianceTable(const FilterParameters& params);
