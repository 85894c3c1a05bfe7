/*
 * Turns a window of colour rows into one row of 8-bit samples. The constructor builds half of a
 * symmetric Gaussian; FinishRow applies it down the columns into a scratch row, then along that
 * row, and adds noise last. With noise on, the generator moves on at each sample, so repeatable
 * output needs the rows finished in the same order.
 */
#include "tools/sample/ScannerOptics.h"

#include <algorithm>
#include <cmath>

ScannerOptics::ScannerOptics(double blurPixels, double noiseLevels, std::uint64_t seed)
    : noiseLevels_(noiseLevels), noise_(seed)
{
    // Three standard deviations hold nearly all of a Gaussian: a blur of 0.5 gives radius 2, so
    // five rows. Without blur the kernel is a single weight of 1.
    const int radius = blurPixels > 0 ? static_cast<int>(std::ceil(3 * blurPixels)) : 0;
    double total = 0;
    for (int k = 0; k <= radius; ++k) {
        const double w = radius == 0 ? 1.0 : std::exp(-k * k / (2 * blurPixels * blurPixels));
        kernel_.push_back(static_cast<float>(w));
        // Off-centre weights serve both sides, so they count twice; dividing by this total keeps
        // flat areas at their brightness.
        total += k == 0 ? w : 2 * w;
    }
    for (float& w : kernel_)
        w = static_cast<float>(w / total);
}

void ScannerOptics::FinishRow(std::span<const Rgb* const> rows, int width, std::span<std::uint8_t> bgr)
{
    const int radius = Radius();
    column_.assign(width, Rgb{0, 0, 0});
    for (int k = -radius; k <= radius; ++k) {
        const float w = kernel_[std::abs(k)];
        const Rgb* row = rows[radius + k];
        for (int x = 0; x < width; ++x) {
            column_[x].r += w * row[x].r;
            column_[x].g += w * row[x].g;
            column_[x].b += w * row[x].b;
        }
    }
    for (int x = 0; x < width; ++x) {
        Rgb sum{0, 0, 0};
        for (int k = -radius; k <= radius; ++k) {
            // The edge pixels stand in for the page beyond the scan.
            const Rgb& p = column_[std::clamp(x + k, 0, width - 1)];
            const float w = kernel_[std::abs(k)];
            sum.r += w * p.r;
            sum.g += w * p.g;
            sum.b += w * p.b;
        }
        const double channels[3] = {sum.b, sum.g, sum.r};
        for (int c = 0; c < 3; ++c) {
            const double noise = noiseLevels_ > 0 ? noiseLevels_ / 255.0 * noise_.Normal() : 0.0;
            bgr[3 * x + c] = ToLevel(channels[c] + noise);
        }
    }
}
