// The butterflies of Fft::Forward2d, which transforms Lines lines of the
// square side by side (number i of line l at block[i * Lines + l], already
// in bit-reversed order), at each level: every line's numbers go through
// the same operations in the same order as Fft::Forward's, so every level
// gives the same numbers.
#pragma once

#include <complex>
#include <cstddef>

namespace fft {

inline constexpr std::size_t Lines = 8;

// twiddles: exp(-2 pi i k / size) for k < size / 2.
using Butterflies = void (*)(const std::complex<double>* twiddles, std::size_t size, std::complex<double>* block);

namespace portable {
void Butterflies(const std::complex<double>* twiddles, std::size_t size, std::complex<double>* block);
}
namespace avx512 {
void Butterflies(const std::complex<double>* twiddles, std::size_t size, std::complex<double>* block);
}

}  // namespace fft
