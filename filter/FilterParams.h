// The four user-editable filter parameters and the settings of one job.
#pragma once

#include <cstdint>

struct FilterParameters {
    std::int32_t lumaCenter;         // sample value where the luminance weight peaks
    std::int32_t lumaExtent;         // width of the luminance bell (only its square is used)
    std::int32_t varianceThreshold;  // divisor of the activity inside the arctangent
    std::int32_t varianceExtent;     // offset subtracted inside the arctangent
};

// The values every run starts with, and what "Defaults" restores.
inline constexpr FilterParameters DefaultFilterParams{170, 80, 5, 8};

// Everything that decides a job's result: the parameters and the two switches.
struct FilterSettings {
    FilterParameters parameters = DefaultFilterParams;
    bool dpi300 = false;  // "300 dpi": neighbours at distance 2 instead of 1
    bool turbo = false;   // "Turbo": activity measured on the red channel only
};

// Inclusive ranges that the parameter editors accept.
struct ParameterRange {
    std::int32_t lowest;
    std::int32_t highest;
    constexpr bool Contains(std::int64_t value) const { return value >= lowest && value <= highest; }
};
inline constexpr ParameterRange LumaParameterRange{-1000, 1000};
inline constexpr ParameterRange VarianceParameterRange{0, 255};
