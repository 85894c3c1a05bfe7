// A small pseudo-random generator (xoshiro256**, seeded through splitmix64)
// whose numbers are the same with every compiler and standard library, so a
// sample made from a seed is the same picture everywhere.
#pragma once

#include <cstdint>

class Rng {
public:
    explicit Rng(std::uint64_t seed);

    std::uint64_t Next();
    // Uniform in [0, 1).
    double Uniform();
    double Uniform(double low, double high) { return low + (high - low) * Uniform(); }
    // Uniform in 0..count-1.
    int Below(int count);
    // Zero mean, unit deviation. The sum of four uniforms is bell-shaped
    // enough for scanner noise and, unlike std::normal_distribution, is
    // defined down to the bit.
    double Normal();

private:
    std::uint64_t state_[4];
};
