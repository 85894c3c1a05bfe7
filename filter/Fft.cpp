// Iterative radix-2 decimation-in-time transform.
#include "filter/Fft.h"

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <utility>

// Transforms complex data in place using two tables worked out once per size. The constructor
// fills the bit-reversed positions and the twiddles; Forward reorders by the first, then merges
// blocks of doubling length with the second. Forward2d applies Forward to the rows, then to the
// columns.
Fft::Fft(std::size_t size) : size_(size), reversed_(size), twiddles_(size / 2)
{
    // A power of two has a single set bit, so 8 & 7 gives 0 while 12 & 11 leaves 8.
    if (size < 2 || (size & (size - 1)) != 0)
        throw std::invalid_argument("Fft: the size must be a power of two");
    int bits = 0;
    while ((std::size_t{1} << bits) < size)
        ++bits;
    for (std::size_t i = 0; i < size; ++i) {
        std::size_t r = 0;
        // With size 8, index 3 (011) becomes 6 (110).
        for (int b = 0; b < bits; ++b)
            r |= ((i >> b) & 1) << (bits - 1 - b);
        reversed_[i] = r;
    }
    for (std::size_t k = 0; k < size / 2; ++k) {
        const double angle = -2 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(size);
        twiddles_[k] = {std::cos(angle), std::sin(angle)};
    }
}

void Fft::Forward(std::span<std::complex<double>> data) const
{
    // Reversal pairs positions up, so swapping only from the lower index keeps a pair from being
    // swapped back.
    for (std::size_t i = 0; i < size_; ++i)
        if (i < reversed_[i])
            std::swap(data[i], data[reversed_[i]]);
    for (std::size_t half = 1; half < size_; half *= 2) {
        const std::size_t step = size_ / (2 * half);  // twiddle stride at this stage
        for (std::size_t start = 0; start < size_; start += 2 * half)
            for (std::size_t k = 0; k < half; ++k) {
                const std::complex<double> odd = data[start + half + k] * twiddles_[k * step];
                // Both results need the old data[start + k], so the difference is stored before
                // the sum overwrites it.
                data[start + half + k] = data[start + k] - odd;
                data[start + k] += odd;
            }
    }
}

void Fft::Forward2d(std::span<std::complex<double>> square, std::vector<std::complex<double>>& scratch) const
{
    for (std::size_t y = 0; y < size_; ++y)
        Forward(square.subspan(y * size_, size_));
    scratch.resize(size_);
    for (std::size_t x = 0; x < size_; ++x) {
        for (std::size_t y = 0; y < size_; ++y)
            scratch[y] = square[y * size_ + x];
        Forward(scratch);
        for (std::size_t y = 0; y < size_; ++y)
            square[y * size_ + x] = scratch[y];
    }
}
