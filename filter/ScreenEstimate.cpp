// The screen estimate in words, for --verbose.
#include "filter/ScreenEstimate.h"

#include <cmath>
#include <cstdio>
#include <numbers>

// Puts an estimate into one line of report text, and works out how much pixel averaging weakens a
// peak.
std::string DescribeEstimate(const ScreenEstimate& estimate)
{
    if (!estimate.found)
        return "no screen found";
    std::string angles;
    // Appended piece by piece, which GCC 12 does not take for an overlapping copy.
    for (double a : estimate.angles) {
        if (!angles.empty())
            angles += '/';
        // Rounding can lift 89.6 to 90, which the remainder turns into 0.
        angles += std::to_string(static_cast<int>(std::lround(a)) % 90);
    }
    char text[160];
    std::snprintf(text, sizeof text, "screen: period %.1f px, angles %s°, strength %.1f levels", estimate.period,
                  angles.c_str(), estimate.strength);
    std::string line = text;
    // With a period of 4.0, only a filter period more than 0.2 px away is added.
    if (std::abs(estimate.filterPeriod - estimate.period) > 0.05 * estimate.period) {
        std::snprintf(text, sizeof text, ", moiré at %.1f px", estimate.filterPeriod);
        line += text;
    }
    return line;
}

double PixelAperture(double f)
{
    const double x = std::numbers::pi * std::abs(f);
    // At zero frequency the quotient would be 0/0; its limit is 1.
    return x < 1e-9 ? 1.0 : std::sin(x) / x;
}

double PrintedAmplitude(const ScreenPeak& peak)
{
    // The averaging acts along each axis, so both factors divide: fx 0.25, fy 0 gives amplitude /
    // 0.90.
    return peak.amplitude / (PixelAperture(peak.fx) * PixelAperture(peak.fy));
}
