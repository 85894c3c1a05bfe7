// The transform against the definition, summed term by term.
#include <cmath>
#include <complex>
#include <gtest/gtest.h>
#include <numbers>
#include <random>
#include <span>
#include <vector>

#include "filter/Fft.h"
#include "filter/FilterForm.h"

namespace {

TEST(Fft, MatchesTheDefinitionAtEverySize)
{
    // The fixed seed gives the same inputs on each run, so a failing size and index can be
    // reproduced.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> value(-100, 100);
    for (std::size_t n = 2; n <= 256; n *= 2) {
        std::vector<std::complex<double>> x(n);
        for (auto& v : x)
            v = {value(random), value(random)};
        // Forward overwrites its argument; x must stay as it was for the sums below.
        std::vector<std::complex<double>> transformed = x;
        Fft(n).Forward(transformed);
        for (std::size_t k = 0; k < n; ++k) {
            std::complex<double> sum = 0;
            // The factor repeats every n steps, so k * j is reduced first to keep the angle under
            // one turn and its rounding error small: at n = 256, 255 * 255 = 65025 becomes 1.
            for (std::size_t j = 0; j < n; ++j)
                sum += x[j] * std::polar(1.0, -2 * std::numbers::pi * static_cast<double>(k * j % n) / n);
            // No part of a sum can exceed n terms of 100, so the tolerance is 1e-9 of that bound:
            // 2.56e-5 at size 256.
            ASSERT_NEAR(std::abs(transformed[k] - sum), 0, 1e-9 * n * 100) << "size " << n << " index " << k;
        }
    }
}

TEST(Fft, SquareOfACosineHasTwoPeaks)
{
    // cos(2 pi (3x + 5y) / 16) puts n^2 / 2 at (3, 5) and (13, 11), nothing elsewhere.
    constexpr std::size_t n = 16;
    std::vector<std::complex<double>> square(n * n);
    for (std::size_t y = 0; y < n; ++y)
        for (std::size_t x = 0; x < n; ++x)
            square[y * n + x] = std::cos(2 * std::numbers::pi * (3.0 * x + 5.0 * y) / n);
    std::vector<std::complex<double>> scratch;
    Fft(n).Forward2d(square, scratch);
    for (std::size_t v = 0; v < n; ++v)
        for (std::size_t u = 0; u < n; ++u) {
            // A cosine is half the sum of two opposite waves, hence two peaks of 16 * 16 / 2 =
            // 128; the one at (-3, -5) wraps modulo 16 to (13, 11).
            const bool peak = (u == 3 && v == 5) || (u == 13 && v == 11);
            EXPECT_NEAR(std::abs(square[v * n + u]), peak ? n * n / 2.0 : 0.0, 1e-9) << u << ", " << v;
        }
}

TEST(Fft, SquaresAreTheTransformsOfTheirRowsThenColumns)
{
    // The screen measurement's sums depend on the exact numbers: the square's
    // transform gives those of the transform of each row, then each column,
    // in every form this CPU runs.
    std::mt19937 random(11);
    std::uniform_real_distribution<double> value(-300, 300);
    for (const FilterForm form : AllFilterForms) {
        if (!FilterFormSupported(form))
            continue;
        for (std::size_t n = 2; n <= 256; n *= 2) {
            std::vector<std::complex<double>> square(n * n);
            for (auto& v : square)
                v = {value(random), value(random)};
            std::vector<std::complex<double>> lines = square, column(n), scratch;
            const Fft fft(n, form);
            for (std::size_t y = 0; y < n; ++y)
                fft.Forward(std::span(lines).subspan(y * n, n));
            // A column's values lie n apart, so each is gathered into a contiguous buffer,
            // transformed and put back.
            for (std::size_t x = 0; x < n; ++x) {
                for (std::size_t y = 0; y < n; ++y)
                    column[y] = lines[y * n + x];
                fft.Forward(column);
                for (std::size_t y = 0; y < n; ++y)
                    lines[y * n + x] = column[y];
            }
            fft.Forward2d(square, scratch);
            // Compared exactly, without a tolerance: a form that merely rounds differently fails
            // here.
            for (std::size_t i = 0; i < n * n; ++i)
                ASSERT_TRUE(square[i] == lines[i])
                    << FilterFormName(form) << ", size " << n << " at " << i % n << ", " << i / n;
        }
    }
}

TEST(Fft, RefusesSizesThatAreNotPowersOfTwo)
{
    // 1 is refused although it is 2 to the power 0. The braces matter: as a statement, Fft(n)
    // would declare a variable n.
    for (std::size_t n : {0, 1, 3, 12, 100})
        EXPECT_THROW(Fft{n}, std::invalid_argument) << n;
}

}  // namespace
