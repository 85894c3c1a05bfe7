/*
 * Compares two RGB images of equal size by squared error and by SSIM, and cuts out regions so that
 * parts can be compared alone. The step from mean squared error to decibels is a function of its
 * own, so a caller can pool the errors of several regions before converting once. SSIM handles one
 * channel at a time, filtering each row across into a ring buffer and then down over the rows held
 * there. No state survives a call, and sizes or regions that do not fit are reported by
 * exceptions.
 */
#include "tools/measure/ImageMetrics.h"

#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

constexpr int Window = 11;
constexpr double C1 = (0.01 * 255) * (0.01 * 255);
constexpr double C2 = (0.03 * 255) * (0.03 * 255);

// Only the dimensions are compared. The metrics index both sample vectors alike, so each must
// really hold 3 * width * height samples.
void CheckSameSize(const RgbImage& a, const RgbImage& b)
{
    if (a.width != b.width || a.height != b.height)
        throw std::invalid_argument("the images differ in size");
}

// Weights for one direction, centred on index 5. Applying them across and then down equals the
// full 11 x 11 window. They must sum to 1, or the variances computed from the moments would be
// wrong.
std::array<double, Window> GaussianWindow()
{
    std::array<double, Window> w{};
    double total = 0;
    for (int k = 0; k < Window; ++k) {
        const double d = k - Window / 2;
        w[k] = std::exp(-d * d / (2 * 1.5 * 1.5));
        total += w[k];
    }
    for (double& v : w)
        v /= total;
    return w;
}

// The five window sums that SSIM needs: x, y, x^2, y^2 and xy, weighted.
enum Moment { X, Y, XX, YY, XY, MomentCount };

// Mean SSIM of one channel over all whole windows. Rows are filtered across
// as they come and kept in a ring of Window rows for the pass down.
double ChannelSsim(const RgbImage& a, const RgbImage& b, int channel)
{
    const auto w = GaussianWindow();
    // A width of 11 gives one window position; Ssim refuses anything smaller before this can reach
    // zero or less.
    const int outWidth = a.width - Window + 1;
    std::vector<std::array<std::vector<double>, MomentCount>> ring(Window);
    for (auto& row : ring)
        for (auto& moment : row)
            moment.assign(outWidth, 0.0);

    double sum = 0;
    for (int y = 0; y < a.height; ++y) {
        auto& across = ring[y % Window];
        const std::size_t rowStart = static_cast<std::size_t>(y) * a.width * 3 + channel;
        for (int x = 0; x < outWidth; ++x) {
            double m[MomentCount] = {};
            for (int k = 0; k < Window; ++k) {
                const double p = a.samples[rowStart + 3 * (x + k)];
                const double q = b.samples[rowStart + 3 * (x + k)];
                m[X] += w[k] * p;
                m[Y] += w[k] * q;
                m[XX] += w[k] * p * p;
                m[YY] += w[k] * q * q;
                m[XY] += w[k] * p * q;
            }
            for (int i = 0; i < MomentCount; ++i)
                across[i][x] = m[i];
        }
        // The first ten rows only fill the ring; row 10 completes the first window.
        if (y < Window - 1)
            continue;
        for (int x = 0; x < outWidth; ++x) {
            double m[MomentCount] = {};
            for (int k = 0; k < Window; ++k) {
                // Goes from the oldest row to the newest. At y = 12 the window is rows 2 to 12, in
                // slots 2 to 10, then 0 and 1.
                const auto& row = ring[(y - Window + 1 + k) % Window];
                for (int i = 0; i < MomentCount; ++i)
                    m[i] += w[k] * row[i][x];
            }
            // Variance as the mean of the squares less the square of the mean, under the window's
            // weights.
            const double varianceX = m[XX] - m[X] * m[X];
            const double varianceY = m[YY] - m[Y] * m[Y];
            const double covariance = m[XY] - m[X] * m[Y];
            // C1 and C2 keep the divisor above zero in black or flat windows; equal windows score
            // 1.
            sum += (2 * m[X] * m[Y] + C1) * (2 * covariance + C2) /
                   ((m[X] * m[X] + m[Y] * m[Y] + C1) * (varianceX + varianceY + C2));
        }
    }
    return sum / (static_cast<double>(outWidth) * (a.height - Window + 1));
}

}  // namespace

RgbImage Crop(const RgbImage& image, int left, int top, int width, int height)
{
    // Comparing with width - left instead of adding left + width avoids integer overflow for huge
    // arguments.
    if (left < 0 || top < 0 || width < 1 || height < 1 || width > image.width - left || height > image.height - top)
        throw std::out_of_range("the region does not lie inside the image");
    RgbImage part{width, height, {}};
    part.samples.reserve(3 * static_cast<std::size_t>(width) * height);
    for (int y = top; y < top + height; ++y) {
        const auto row = image.samples.begin() + 3 * (static_cast<std::ptrdiff_t>(y) * image.width + left);
        part.samples.insert(part.samples.end(), row, row + 3 * width);
    }
    return part;
}

double MeanSquaredError(const RgbImage& reference, const RgbImage& test)
{
    CheckSameSize(reference, test);
    double squares = 0;
    for (std::size_t i = 0; i < reference.samples.size(); ++i) {
        const double d = static_cast<double>(reference.samples[i]) - static_cast<double>(test.samples[i]);
        squares += d * d;
    }
    return squares / static_cast<double>(reference.samples.size());
}

double PsnrFromMse(double mse)
{
    // Identical images would otherwise divide by zero.
    if (mse == 0)
        return std::numeric_limits<double>::infinity();
    // An error of 65.025 gives a ratio of 1000 and so 30 dB.
    return 10 * std::log10(255.0 * 255.0 / mse);
}

double Psnr(const RgbImage& reference, const RgbImage& test)
{
    return PsnrFromMse(MeanSquaredError(reference, test));
}

double Ssim(const RgbImage& reference, const RgbImage& test)
{
    CheckSameSize(reference, test);
    if (reference.width < Window || reference.height < Window)
        throw std::invalid_argument("SSIM needs images of at least 11 x 11 pixels");
    double sum = 0;
    for (int c = 0; c < 3; ++c)
        sum += ChannelSsim(reference, test, c);
    return sum / 3;
}
