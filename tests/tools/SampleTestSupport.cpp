/*
 * Fills rows with one flat colour, and reduces stored rows to a channel's mean or its power at one
 * frequency. PowerAt subtracts the mean first, so that the overall brightness does not leak into
 * the pattern's power.
 */
#include "tests/tools/SampleTestSupport.h"

#include <algorithm>
#include <cmath>
#include <numbers>

void FlatTone::Row(int, std::span<Rgb> row) const
{
    std::fill(row.begin(), row.end(), colour_);
}

// Needs at least one stored pixel, as Width reads the first row and the sum is divided by the
// pixel count.
double RowsInMemory::Mean(int c) const
{
    double sum = 0;
    for (const auto& row : stored)
        for (std::size_t i = c; i < row.size(); i += 3)
            sum += row[i];
    return sum / (static_cast<double>(Width()) * Height());
}

double PowerAt(const RowsInMemory& image, int c, double fx, double fy)
{
    const double mean = image.Mean(c);
    double re = 0, im = 0;
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x) {
            const double phase = -2 * std::numbers::pi * (fx * x + fy * y);
            const double v = image.At(x, y, c) - mean;
            re += v * std::cos(phase);
            im += v * std::sin(phase);
        }
    return (re * re + im * im) / (static_cast<double>(image.Width()) * image.Height());
}
