// A small radix-2 fast Fourier transform, in place, for the screen
// measurement: complex doubles, power-of-two sizes, the same result on
// every run.
#pragma once

#include <complex>
#include <cstddef>
#include <span>
#include <vector>

#include "filter/FftLines.h"
#include "filter/FilterForm.h"

class Fft {
public:
    // size must be a power of two, at least 2. The square's transform runs
    // in the form's vector instructions where it has them (AVX-512), the
    // same numbers as the plain loops'.
    explicit Fft(std::size_t size, FilterForm form = ActiveFilterForm());

    std::size_t Size() const { return size_; }

    // Forward transform X[k] = sum of x[n] exp(-2 pi i k n / size), in place.
    void Forward(std::span<std::complex<double>> data) const;

    // Forward transform of a size x size square, rows then columns, in place:
    // the same numbers as Forward on each row and then on each column.
    // scratch holds a few of them.
    void Forward2d(std::span<std::complex<double>> square, std::vector<std::complex<double>>& scratch) const;

private:
    std::size_t size_;
    std::vector<std::size_t> reversed_;           // bit-reversed index of each position
    std::vector<std::complex<double>> twiddles_;  // exp(-2 pi i k / size), k < size / 2
    fft::Butterflies butterflies_;
};
