/*
 * Fills four state words from the seed and advances them with integer arithmetic in Next, from
 * which all the other draws are derived.
 */
#include "tools/sample/Rng.h"

#include <cmath>

namespace {

std::uint64_t SplitMix64(std::uint64_t& x)
{
    std::uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

std::uint64_t RotateLeft(std::uint64_t x, int k)
{
    return (x << k) | (x >> (64 - k));
}

}  // namespace

// Each call moves seed on, and different inputs mix to different words, so even seed 0 cannot give
// the all-zero state, from which Next would return 0 forever.
Rng::Rng(std::uint64_t seed)
{
    for (auto& word : state_)
        word = SplitMix64(seed);
}

std::uint64_t Rng::Next()
{
    const std::uint64_t result = RotateLeft(state_[1] * 5, 7) * 9;
    // This must be taken before state_[1] changes, and the updates below rely on their order too.
    const std::uint64_t t = state_[1] << 17;
    state_[2] ^= state_[0];
    state_[3] ^= state_[1];
    state_[1] ^= state_[2];
    state_[0] ^= state_[3];
    state_[2] ^= t;
    state_[3] = RotateLeft(state_[3], 45);
    return result;
}

double Rng::Uniform()
{
    // The top 53 bits fit a double exactly, so the largest result is 1 - 2^-53 and never 1.
    return static_cast<double>(Next() >> 11) * 0x1.0p-53;
}

int Rng::Below(int count)
{
    return static_cast<int>(Uniform() * count);
}

double Rng::Normal()
{
    // Four uniforms sum to mean 2 and variance 4/12; scale by sqrt(3).
    const double sum = Uniform() + Uniform() + Uniform() + Uniform();
    return (sum - 2.0) * 1.7320508075688772;
}
