// Iterative radix-2 decimation-in-time transform.
#include "filter/Fft.h"

#include "filter/FftLines.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <utility>

using fft::Lines;

// The butterflies are chosen once, here: the AVX-512 ones only when the form asks for them and the
// CPU has them, the portable ones for every other form. The tables filled below are only read
// afterwards.
Fft::Fft(std::size_t size, FilterForm form)
    : size_(size), reversed_(size), twiddles_(size / 2),
      butterflies_(form == FilterForm::Avx512 && FilterFormSupported(form) ? fft::avx512::Butterflies
                                                                           : fft::portable::Butterflies)
{
    // A power of two has a single bit set, which size - 1 clears: 8 & 7 is 0, but 6 & 5 is 4. The
    // first test catches 0 and 1, which the second would let through.
    if (size < 2 || (size & (size - 1)) != 0)
        throw std::invalid_argument("Fft: the size must be a power of two");
    int bits = 0;
    while ((std::size_t{1} << bits) < size)
        ++bits;
    // Mirrors the low bits of each index: for size 8, bits is 3 and index 3 (011) goes to 6 (110).
    for (std::size_t i = 0; i < size; ++i) {
        std::size_t r = 0;
        for (int b = 0; b < bits; ++b)
            r |= ((i >> b) & 1) << (bits - 1 - b);
        reversed_[i] = r;
    }
    // Each factor comes from its own angle, not from the one before, so rounding errors do not
    // build up along the table.
    for (std::size_t k = 0; k < size / 2; ++k) {
        const double angle = -2 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(size);
        twiddles_[k] = {std::cos(angle), std::sin(angle)};
    }
}

void Fft::Forward(std::span<std::complex<double>> data) const
{
    // Reversing twice gives the index back, so positions pair up. Swapping only from the lower one
    // keeps the second visit from undoing the swap.
    for (std::size_t i = 0; i < size_; ++i)
        if (i < reversed_[i])
            std::swap(data[i], data[reversed_[i]]);
    // Each stage joins pairs of transforms of length half into one of 2 * half. For size 8, half
    // runs 1, 2, 4 and step 4, 2, 1.
    for (std::size_t half = 1; half < size_; half *= 2) {
        const std::size_t step = size_ / (2 * half);  // twiddle stride at this stage
        for (std::size_t start = 0; start < size_; start += 2 * half)
            for (std::size_t k = 0; k < half; ++k) {
                const std::complex<double> odd = data[start + half + k] * twiddles_[k * step];
                data[start + half + k] = data[start + k] - odd;
                data[start + k] += odd;
            }
    }
}

// Forward's stages on Lines transforms at once, their numbers interleaved. The block must already
// be in bit-reversed order; it comes out in natural order.
void fft::portable::Butterflies(const std::complex<double>* twiddles, std::size_t size, std::complex<double>* block)
{
    for (std::size_t half = 1; half < size; half *= 2) {
        const std::size_t step = size / (2 * half);
        for (std::size_t start = 0; start < size; start += 2 * half)
            for (std::size_t k = 0; k < half; ++k) {
                const std::complex<double> twiddle = twiddles[k * step];
                std::complex<double>* even = block + (start + k) * Lines;
                std::complex<double>* odd = block + (start + half + k) * Lines;
                for (std::size_t l = 0; l < Lines; ++l) {
                    const std::complex<double> product = odd[l] * twiddle;
                    odd[l] = even[l] - product;
                    even[l] += product;
                }
            }
    }
}

void Fft::Forward2d(std::span<std::complex<double>> square, std::vector<std::complex<double>>& scratch) const
{
    const std::size_t n = size_;
    // Too small to fill a block. From Lines up, a power of two is a multiple of Lines (8), so the
    // blocks below leave no remainder.
    if (n < Lines) {
        for (std::size_t y = 0; y < n; ++y)
            Forward(square.subspan(y * n, n));
        scratch.resize(n);
        for (std::size_t x = 0; x < n; ++x) {
            for (std::size_t y = 0; y < n; ++y)
                scratch[y] = square[y * n + x];
            Forward(scratch);
            for (std::size_t y = 0; y < n; ++y)
                square[y * n + x] = scratch[y];
        }
        return;
    }
    // Lines rows or columns at a time, number i of line l going to
    // block[reversed i * Lines + l]: the butterflies' order.
    scratch.resize(n * Lines);
    std::complex<double>* block = scratch.data();
    for (std::size_t y = 0; y < n; y += Lines) {
        for (std::size_t l = 0; l < Lines; ++l)
            for (std::size_t x = 0; x < n; ++x)
                block[reversed_[x] * Lines + l] = square[(y + l) * n + x];
        butterflies_(twiddles_.data(), n, block);
        for (std::size_t l = 0; l < Lines; ++l)
            for (std::size_t x = 0; x < n; ++x)
                square[(y + l) * n + x] = block[x * Lines + l];
    }
    // Fixed-length copies, which the compiler inlines.
    for (std::size_t x = 0; x < n; x += Lines) {
        // Here line l is column x + l, so each row gives Lines neighbouring numbers.
        for (std::size_t y = 0; y < n; ++y)
            for (std::size_t l = 0; l < Lines; ++l)
                block[reversed_[y] * Lines + l] = square[y * n + x + l];
        butterflies_(twiddles_.data(), n, block);
        for (std::size_t y = 0; y < n; ++y)
            for (std::size_t l = 0; l < Lines; ++l)
                square[y * n + x + l] = block[y * Lines + l];
    }
}
