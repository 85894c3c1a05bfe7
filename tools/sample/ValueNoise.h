// Smooth random texture: random values on a square lattice, blended with a
// smoothstep between lattice points. Gives grass and skin some life without
// the fine grain that a halftone screen could not print anyway.
#pragma once

#include <cstdint>

class ValueNoise {
public:
    ValueNoise(std::uint64_t seed, double cellMm) : seed_(seed), cellMm_(cellMm) {}

    // A value in -1..1 at page position (x, y) in mm.
    double At(double x, double y) const;

private:
    double Lattice(std::int64_t i, std::int64_t j) const;

    std::uint64_t seed_;
    double cellMm_;
};
