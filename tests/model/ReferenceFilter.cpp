#include "tests/model/ReferenceFilter.h"

#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace reference {

namespace {

constexpr double ArctanScale = 0.6369426751592356;  // the double nearest to 2 / 3.14

std::uint8_t TruncateToByte(double value)
{
    if (!(value > -1.0 && value < 256.0))
        throw std::domain_error("weight table entry outside 0..255");
    return static_cast<std::uint8_t>(static_cast<int>(value));  // toward zero
}

}  // namespace

WeightTables BuildWeightTables(const FilterParameters& params)
{
    WeightTables tables;

    for (int d = 0; d < 768; ++d) {
        // With a zero threshold the quotient has no value (0 / 0) or is
        // infinite, and every entry comes out 0.
        if (params.varianceThreshold == 0) {
            tables.variance.at(d) = 0;
            continue;
        }
        const double t = static_cast<double>(d) / static_cast<double>(params.varianceThreshold) -
                         static_cast<double>(params.varianceExtent);
        const double r = (1.0 - std::atan(t) * ArctanScale) * 127.5;
        tables.variance.at(d) = TruncateToByte(r);
    }

    // The squared extent is exact: outside the editors' range it needs more
    // than 32 bits.
    const std::int64_t extentSquared = std::int64_t{params.lumaExtent} * params.lumaExtent;
    for (int v = 0; v < 256; ++v) {
        // A zero width makes the exponent -infinity (or 0 / 0 at the centre):
        // every entry is 0.
        if (extentSquared == 0) {
            tables.luma.at(v) = 0;
            continue;
        }
        const double distance = static_cast<double>(v) - static_cast<double>(params.lumaCenter);
        const double r = 255.0 * std::exp(-(distance * distance) / static_cast<double>(extentSquared));
        tables.luma.at(v) = TruncateToByte(r);
    }
    return tables;
}

int ActivityWeight(const WeightTables& tables, std::int32_t element)
{
    const auto quarter = static_cast<std::int64_t>(std::floor(element / 4.0));
    std::int64_t index = quarter;
    if (index > 767)
        index = 767;
    else if (index < 0)
        index = 0;
    return tables.variance.at(static_cast<std::size_t>(index));
}

int Blend(int sample, int candidate, int weight)
{
    const std::int64_t mixed = std::int64_t{candidate} * weight + std::int64_t{65535 - weight} * sample;
    if (mixed < 0 || mixed > INT32_MAX)
        throw std::logic_error("blend leaves 32-bit range");
    return static_cast<int>((mixed / 65536) & 0xFF);
}

ReferenceFilter::ReferenceFilter(const FilterParameters& params, int width, int planeRows, bool dpi300, bool turbo)
    : width_(width), distance_(dpi300 ? 2 : 1), turbo_(turbo), tables_(BuildWeightTables(params))
{
    const std::size_t elements = std::size_t{3} * static_cast<std::size_t>(width) * static_cast<std::size_t>(planeRows);
    planes_.luma.assign(elements, 0);
    planes_.average.assign(elements, 0);
    planes_.edge.assign(elements, 0);
    planes_.activity.assign(elements, 0);
}

std::size_t ReferenceFilter::SampleIndex(int y, int x, int c) const
{
    return (static_cast<std::size_t>(y) * width_ + x) * 3 + c;
}

std::size_t ReferenceFilter::PixelIndex(int y, int x) const
{
    return static_cast<std::size_t>(y) * width_ + x;
}

void ReferenceFilter::FilterStrip(std::vector<std::uint8_t>& strip, int rows, std::vector<std::uint8_t>& output)
{
    if (turbo_)
        TurboPass(strip, rows, output);
    else
        StandardPass(strip, rows, output);
}

void ReferenceFilter::StandardPass(std::vector<std::uint8_t>& strip, int rows, std::vector<std::uint8_t>& output)
{
    const int W = width_;
    const int R = rows;
    const int D = distance_;
    auto S = [&](int y, int x, int c) -> int { return strip.at(SampleIndex(y, x, c)); };
    auto& luma = planes_.luma;
    auto& average = planes_.average;
    auto& edge = planes_.edge;
    auto& activity = planes_.activity;

    // 1. Luminance weight of every inner sample as read.
    for (int y = 2; y <= R - 3; ++y)
        for (int x = 0; x < W; ++x)
            for (int c = 0; c < 3; ++c)
                luma.at(SampleIndex(y, x, c)) = tables_.luma.at(S(y, x, c));

    // 2. Candidates along the columns: mean of the samples D rows before and after.
    for (int y = 2; y <= R - 3; ++y)
        for (int x = 0; x < W; ++x)
            for (int c = 0; c < 3; ++c)
                average.at(SampleIndex(y, x, c)) = (S(y - D, x, c) + S(y + D, x, c)) / 2;

    // 3. Gradient across the rows: three samples of the next row minus three of the previous.
    for (int y = 1; y <= R - 2; ++y)
        for (int x = 1; x <= W - 2; ++x)
            for (int c = 0; c < 3; ++c) {
                const int below = S(y + 1, x - 1, c) + S(y + 1, x, c) + S(y + 1, x + 1, c);
                const int above = S(y - 1, x - 1, c) + S(y - 1, x, c) + S(y - 1, x + 1, c);
                edge.at(SampleIndex(y, x, c)) = std::abs(below - above);
            }

    // 4. [1 2 1] along the columns.
    for (int y = 1; y <= R - 2; ++y)
        for (int x = 1; x <= W - 2; ++x)
            for (int c = 0; c < 3; ++c)
                activity.at(SampleIndex(y, x, c)) = edge.at(SampleIndex(y - 1, x, c)) +
                                                    2 * edge.at(SampleIndex(y, x, c)) +
                                                    edge.at(SampleIndex(y + 1, x, c));

    // 5. Activity weights of the inner samples (columns 0 and W-1 start from leftovers).
    for (int y = 2; y <= R - 3; ++y)
        for (int x = 0; x < W; ++x)
            for (int c = 0; c < 3; ++c) {
                auto& element = activity.at(SampleIndex(y, x, c));
                element = ActivityWeight(tables_, element);
            }

    // 6. Blend weights.
    for (int y = 2; y <= R - 3; ++y)
        for (int x = 0; x < W; ++x)
            for (int c = 0; c < 3; ++c) {
                const std::size_t i = SampleIndex(y, x, c);
                edge.at(i) = activity.at(i) * luma.at(i);
            }

    // 7. First blend, in place.
    for (int y = 2; y <= R - 3; ++y)
        for (int x = 0; x < W; ++x)
            for (int c = 0; c < 3; ++c) {
                const std::size_t i = SampleIndex(y, x, c);
                strip.at(i) = static_cast<std::uint8_t>(Blend(strip.at(i), average.at(i), edge.at(i)));
            }

    // 8. Candidates along the rows, on every row, columns 2..W-3 only.
    for (int y = 0; y < R; ++y)
        for (int x = 2; x <= W - 3; ++x)
            for (int c = 0; c < 3; ++c)
                average.at(SampleIndex(y, x, c)) = (S(y, x - D, c) + S(y, x + D, c)) / 2;

    // 9. Gradient across the columns.
    for (int y = 1; y <= R - 2; ++y)
        for (int x = 1; x <= W - 2; ++x)
            for (int c = 0; c < 3; ++c) {
                const int right = S(y - 1, x + 1, c) + S(y, x + 1, c) + S(y + 1, x + 1, c);
                const int left = S(y - 1, x - 1, c) + S(y, x - 1, c) + S(y + 1, x - 1, c);
                edge.at(SampleIndex(y, x, c)) = std::abs(right - left);
            }

    // 10. [1 2 1] along the rows; columns 0 and W-1 of edge still hold step 6's weights.
    for (int y = 1; y <= R - 2; ++y)
        for (int x = 1; x <= W - 2; ++x)
            for (int c = 0; c < 3; ++c)
                activity.at(SampleIndex(y, x, c)) = edge.at(SampleIndex(y, x - 1, c)) +
                                                    2 * edge.at(SampleIndex(y, x, c)) +
                                                    edge.at(SampleIndex(y, x + 1, c));

    // 11. Activity weights.
    for (int y = 2; y <= R - 3; ++y)
        for (int x = 0; x < W; ++x)
            for (int c = 0; c < 3; ++c) {
                auto& element = activity.at(SampleIndex(y, x, c));
                element = ActivityWeight(tables_, element);
            }

    // 12. Blend weights, with the luminance weights of step 1.
    for (int y = 2; y <= R - 3; ++y)
        for (int x = 0; x < W; ++x)
            for (int c = 0; c < 3; ++c) {
                const std::size_t i = SampleIndex(y, x, c);
                edge.at(i) = activity.at(i) * luma.at(i);
            }

    // 13. Second blend, into the output.
    for (int y = 2; y <= R - 3; ++y)
        for (int x = 0; x < W; ++x)
            for (int c = 0; c < 3; ++c) {
                const std::size_t i = SampleIndex(y, x, c);
                output.at(i) = static_cast<std::uint8_t>(Blend(strip.at(i), average.at(i), edge.at(i)));
            }
}

void ReferenceFilter::TurboPass(std::vector<std::uint8_t>& strip, int rows, std::vector<std::uint8_t>& output)
{
    const int W = width_;
    const int R = rows;
    const int D = distance_;
    auto S = [&](int y, int x, int c) -> int { return strip.at(SampleIndex(y, x, c)); };
    auto Red = [&](int y, int x) -> int { return S(y, x, 2); };
    auto& luma = planes_.luma;
    auto& average = planes_.average;
    auto& edge = planes_.edge;
    auto& activity = planes_.activity;

    // Inner samples h..h+n-1; inner pixels 0..m-1, pixel j at element 2W + j
    // of the pixel layout, owning samples h + 3j .. h + 3j + 2.
    const std::int64_t h = 6 * std::int64_t{W};
    const std::int64_t n = 3 * std::int64_t{W} * (R - 4);
    const std::int64_t m = n > 0 ? n / 3 : 0;
    const std::int64_t firstInnerPixel = 2 * std::int64_t{W};
    auto at = [](std::int64_t index) { return static_cast<std::size_t>(index); };

    // 1. Luminance weights.
    for (std::int64_t i = h; i < h + n; ++i)
        luma.at(at(i)) = tables_.luma.at(strip.at(at(i)));

    // 2. Candidates along the columns, per sample.
    for (int y = 2; y <= R - 3; ++y)
        for (int x = 0; x < W; ++x)
            for (int c = 0; c < 3; ++c)
                average.at(SampleIndex(y, x, c)) = (S(y - D, x, c) + S(y + D, x, c)) / 2;

    // 3. Red gradient across the rows, one element per pixel.
    for (int y = 1; y <= R - 2; ++y)
        for (int x = 1; x <= W - 2; ++x) {
            const int below = Red(y + 1, x - 1) + Red(y + 1, x) + Red(y + 1, x + 1);
            const int above = Red(y - 1, x - 1) + Red(y - 1, x) + Red(y - 1, x + 1);
            edge.at(PixelIndex(y, x)) = std::abs(below - above);
        }

    // 4. [1 2 1] along the columns, pixel layout.
    for (int x = 1; x <= W - 2; ++x)
        for (int y = 1; y <= R - 2; ++y)
            activity.at(PixelIndex(y, x)) =
                edge.at(PixelIndex(y - 1, x)) + 2 * edge.at(PixelIndex(y, x)) + edge.at(PixelIndex(y + 1, x));

    // 5. Activity weight per inner pixel.
    for (std::int64_t j = 0; j < m; ++j) {
        auto& element = activity.at(at(firstInnerPixel + j));
        element = ActivityWeight(tables_, element);
    }

    // 6. Expansion: a pixel's weight times each of its samples' luminance weights.
    for (std::int64_t j = 0; j < m; ++j)
        for (int c = 0; c < 3; ++c)
            edge.at(at(h + 3 * j + c)) = activity.at(at(firstInnerPixel + j)) * luma.at(at(h + 3 * j + c));

    // 7. First blend, in place.
    for (std::int64_t i = h; i < h + n; ++i)
        strip.at(at(i)) = static_cast<std::uint8_t>(Blend(strip.at(at(i)), average.at(at(i)), edge.at(at(i))));

    // 8. Candidates along the rows, per sample, columns 2..W-3 only.
    for (int y = 0; y < R; ++y)
        for (int x = 2; x <= W - 3; ++x)
            for (int c = 0; c < 3; ++c)
                average.at(SampleIndex(y, x, c)) = (S(y, x - D, c) + S(y, x + D, c)) / 2;

    // 9. Red gradient across the columns, one element per pixel.
    for (int y = 1; y <= R - 2; ++y)
        for (int x = 1; x <= W - 2; ++x) {
            const int right = Red(y - 1, x + 1) + Red(y, x + 1) + Red(y + 1, x + 1);
            const int left = Red(y - 1, x - 1) + Red(y, x - 1) + Red(y + 1, x - 1);
            edge.at(PixelIndex(y, x)) = std::abs(right - left);
        }

    // 10. [1 2 1] along the rows, pixel layout. Pixel column 0 and W-1 of
    // edge were never written as gradients: they hold zero or step 6's
    // weights of whatever sample shares the index.
    for (int x = 1; x <= W - 2; ++x)
        for (int y = 1; y <= R - 2; ++y)
            activity.at(PixelIndex(y, x)) =
                edge.at(PixelIndex(y, x) - 1) + 2 * edge.at(PixelIndex(y, x)) + edge.at(PixelIndex(y, x) + 1);

    // 11. Activity weight per inner pixel.
    for (std::int64_t j = 0; j < m; ++j) {
        auto& element = activity.at(at(firstInnerPixel + j));
        element = ActivityWeight(tables_, element);
    }

    // 12. Expansion, with the luminance weights of step 1.
    for (std::int64_t j = 0; j < m; ++j)
        for (int c = 0; c < 3; ++c)
            edge.at(at(h + 3 * j + c)) = activity.at(at(firstInnerPixel + j)) * luma.at(at(h + 3 * j + c));

    // 13. Second blend, into the output.
    for (std::int64_t i = h; i < h + n; ++i)
        output.at(at(i)) = static_cast<std::uint8_t>(Blend(strip.at(at(i)), average.at(at(i)), edge.at(at(i))));
}

}  // namespace reference
