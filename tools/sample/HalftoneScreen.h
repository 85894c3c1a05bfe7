// An amplitude-modulated halftone screen: a square grid of round dots that
// grow with the ink coverage, at a ruling (lines per inch) and an angle
// (counter-clockwise on the page from its x axis).
//
// A point is inked when the cell's threshold at that point lies below the
// coverage. The thresholds rank the points of a cell by a spot function (by
// default the cosine spot, so dots start round, meet as a checkerboard at
// 50 % and leave shrinking round holes beyond); ranking (rather than
// comparing the spot values) makes the inked share of a cell equal the
// coverage.
#pragma once

#include <cstdint>

#include "tools/sample/SampleGenerator.h"

class HalftoneScreen {
public:
    static constexpr int CellBits = 6;  // the threshold cell is 64 x 64
    static constexpr int CellSize = 1 << CellBits;
    static constexpr std::uint32_t FullCoverage = 65536;

    HalftoneScreen(double angleDegrees, double linesPerInch, DotShape dot = DotShape::Cosine);

    // A walk along a row of the page in equal steps, in screen coordinates:
    // cell units with 32 fraction bits, so each step is two additions and a
    // cell repeats where the fixed-point value wraps.
    struct Walk {
        std::uint32_t u, v, du, dv;

        void Step()
        {
            u += du;
            v += dv;
        }
    };
    Walk Start(double xMm, double yMm, double stepMm) const;

    // Whether ink lands at the walk's position for a coverage in
    // 0..FullCoverage.
    bool Inked(const Walk& walk, std::uint32_t coverage) const
    {
        const std::uint32_t index = (walk.u >> (32 - CellBits)) | ((walk.v >> (32 - CellBits)) << CellBits);
        return thresholds_[index] < coverage;
    }

    // Coverage in 0..1 as a level for Inked.
    static std::uint32_t CoverageLevel(double coverage);

private:
    static const std::uint16_t* Thresholds(DotShape dot);

    double cosine_, sine_, cellsPerMm_;
    const std::uint16_t* thresholds_;
};
