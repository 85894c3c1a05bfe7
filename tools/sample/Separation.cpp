/*
 * Splits a colour into ink coverages, and tabulates the light left by each set of overlapping
 * inks. The table is indexed by the InkBit flags added together: entry 3, cyan with magenta,
 * reflects only blue.
 */
#include "tools/sample/Separation.h"

#include <algorithm>

Cmyk Separate(Rgb colour)
{
    const double r = std::clamp(double{colour.r}, 0.0, 1.0);
    const double g = std::clamp(double{colour.g}, 0.0, 1.0);
    const double b = std::clamp(double{colour.b}, 0.0, 1.0);
    // Black stays at or below 0.7, so the divisor below is at least 0.3. Grey 0.5 gives k = 0.35
    // and about 0.23 of each colour ink.
    const double k = BlackReplacement * (1.0 - std::max({r, g, b}));
    // Each colour ink makes up what black leaves: (1 - c)(1 - k) = r.
    const double left = 1.0 - k;
    return {1.0 - r / left, 1.0 - g / left, 1.0 - b / left, k};
}

const std::array<Rgb, 16>& InkCombinations()
{
    static const std::array<Rgb, 16> table = [] {
        std::array<Rgb, 16> t{};
        for (unsigned inks = 0; inks < 16; ++inks) {
            const bool black = inks & BlackInk;
            t[inks] = {(black || (inks & CyanInk)) ? 0.0f : 1.0f, (black || (inks & MagentaInk)) ? 0.0f : 1.0f,
                       (black || (inks & YellowInk)) ? 0.0f : 1.0f};
        }
        return t;
    }();
    return table;
}
