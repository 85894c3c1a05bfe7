// From a colour to the four ink coverages of a CMYK print, and back from
// the inks on a spot of paper to the light it reflects.
//
// The inks are ideal: cyan takes all red light and nothing else, magenta all
// green, yellow all blue, black everything. With screens at different
// angles the inks overlap at random, so the mean reflectance of a printed
// area is the product of what each ink leaves, and the separation below
// gives back the asked colour on average.
#pragma once

#include <array>

#include "tools/sample/Rgb.h"

struct Cmyk {
    double c = 0, m = 0, y = 0, k = 0;
};

// The share of grey that black ink takes over from the three colour inks.
constexpr double BlackReplacement = 0.7;

Cmyk Separate(Rgb colour);

// Ink bits of one spot on the paper.
enum InkBit : unsigned { CyanInk = 1, MagentaInk = 2, YellowInk = 4, BlackInk = 8 };

// The reflectance of a spot for each of the 16 combinations of inks on it.
const std::array<Rgb, 16>& InkCombinations();
