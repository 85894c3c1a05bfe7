/*
 * Blurs or median-filters interleaved RGB pictures, one channel at a time. Both filters read the
 * source unchanged and write to a new picture, so no result feeds into a neighbour's. Coordinates
 * beyond an edge are clamped to it, so every pixel gets a full set of neighbours.
 */
#include "tools/descreen/ReferenceFilters.h"

#include <algorithm>
#include <cmath>
#include <vector>

RgbImage GaussianBlur(const RgbImage& image, double sigma)
{
    // For sigma 1.5 the radius is ceil(4.5) = 5, which gives 11 weights. Sigma must be above zero,
    // as the exponent divides by its square.
    const int radius = std::max(1, static_cast<int>(std::ceil(3 * sigma)));
    std::vector<double> kernel(2 * radius + 1);
    double total = 0;
    for (int k = -radius; k <= radius; ++k)
        total += kernel[k + radius] = std::exp(-k * k / (2 * sigma * sigma));
    // Weights that sum to 1 leave an even area at its level.
    for (double& w : kernel)
        w /= total;
    const int width = image.width, height = image.height;
    const auto index = [width](int x, int y, int c) { return (static_cast<std::size_t>(y) * width + x) * 3 + c; };
    // Kept in double so that rounding happens once, after the second pass.
    std::vector<double> across(image.samples.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                double sum = 0;
                for (int k = -radius; k <= radius; ++k)
                    sum += kernel[k + radius] * image.samples[index(std::clamp(x + k, 0, width - 1), y, c)];
                across[index(x, y, c)] = sum;
            }
    RgbImage out{width, height, std::vector<std::uint8_t>(image.samples.size())};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                double sum = 0;
                for (int k = -radius; k <= radius; ++k)
                    sum += kernel[k + radius] * across[index(x, std::clamp(y + k, 0, height - 1), c)];
                out.samples[index(x, y, c)] = static_cast<std::uint8_t>(std::clamp(std::lround(sum), 0L, 255L));
            }
    return out;
}

RgbImage Median3x3(const RgbImage& image)
{
    const int width = image.width, height = image.height;
    RgbImage out{width, height, std::vector<std::uint8_t>(image.samples.size())};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                std::uint8_t values[9];
                int k = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int sx = std::clamp(x + dx, 0, width - 1), sy = std::clamp(y + dy, 0, height - 1);
                        values[k++] = image.samples[(static_cast<std::size_t>(sy) * width + sx) * 3 + c];
                    }
                // A full sort is not needed: this puts the fifth smallest of the nine values at
                // index 4, which is the median.
                std::nth_element(values, values + 4, values + 9);
                out.samples[(static_cast<std::size_t>(y) * width + x) * 3 + c] = values[4];
            }
    return out;
}
