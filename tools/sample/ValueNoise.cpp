/*
 * Gives a repeatable texture without storing a grid: Lattice hashes the seed and cell indices into
 * a value, and At blends the four corners around a point.
 */
#include "tools/sample/ValueNoise.h"

#include <cmath>

namespace {

double SmoothStep(double t)
{
    return t * t * (3.0 - 2.0 * t);
}

}  // namespace

double ValueNoise::Lattice(std::int64_t i, std::int64_t j) const
{
    std::uint64_t h = seed_ ^ (static_cast<std::uint64_t>(i) * 0x9E3779B97F4A7C15ull) ^
                      (static_cast<std::uint64_t>(j) * 0xC2B2AE3D27D4EB4Full);
    h = (h ^ (h >> 31)) * 0xBF58476D1CE4E5B9ull;
    h ^= h >> 29;
    // The top 53 bits scale to 0 up to 2, so the result runs from -1 to just under 1.
    return static_cast<double>(h >> 11) * 0x1.0p-52 - 1.0;
}

double ValueNoise::At(double x, double y) const
{
    const double u = x / cellMm_, v = y / cellMm_;
    // Floor, unlike a cast, keeps cells even below zero: -0.3 lies in cell -1 at fraction 0.7.
    const double fi = std::floor(u), fj = std::floor(v);
    const auto i = static_cast<std::int64_t>(fi);
    const auto j = static_cast<std::int64_t>(fj);
    const double su = SmoothStep(u - fi), sv = SmoothStep(v - fj);
    const double top = Lattice(i, j) + (Lattice(i + 1, j) - Lattice(i, j)) * su;
    const double bottom = Lattice(i, j + 1) + (Lattice(i + 1, j + 1) - Lattice(i, j + 1)) * su;
    return top + (bottom - top) * sv;
}
