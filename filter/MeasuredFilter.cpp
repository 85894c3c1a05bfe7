// The measured descreen, plain form: planes of 16-bit samples, box filters
// by running sums, an edge weight per pixel and the blend.
#include "filter/MeasuredFilter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <stdexcept>

namespace {

// Three box radii whose boxes together have a variance closest to sigma^2:
// a box of width 2r + 1 has variance ((2r + 1)^2 - 1) / 12 = r (r + 1) / 3.
std::vector<int> BoxRadii(double sigma)
{
    const double target = sigma * sigma;
    std::vector<int> best{0, 0, 1};
    double bestError = 1e300;
    for (int r = 0; r <= 128; ++r)
        for (int more = 0; more <= 2; ++more) {
            const int radii[3] = {r, more >= 2 ? r + 1 : r, more >= 1 ? r + 1 : r};
            double variance = 0;
            for (int q : radii)
                variance += q * (q + 1) / 3.0;
            const double error = std::abs(variance - target);
            if (variance > 0 && error < bestError) {
                bestError = error;
                best.assign(radii, radii + 3);
            }
        }
    return best;
}

// Sum of a box of the given width as a 16-bit mean, rounded. The sum of up to
// 257 samples is exact in a float, and so the result is the same wherever a
// running sum started.
inline std::uint16_t BoxMean(std::uint32_t sum, float reciprocal)
{
    const float scaled = static_cast<float>(sum) * reciprocal;
    return static_cast<std::uint16_t>(static_cast<std::int32_t>(scaled + 0.5f));
}

inline std::uint16_t Widen(std::uint8_t v)
{
    return static_cast<std::uint16_t>(v * 257);
}
inline std::uint16_t Widen(std::uint16_t v)
{
    return v;
}
inline void Narrow(std::uint32_t v, std::uint8_t& out)
{
    out = static_cast<std::uint8_t>((v * 255 + 32767) / 65535);
}
inline void Narrow(std::uint32_t v, std::uint16_t& out)
{
    out = static_cast<std::uint16_t>(v);
}

}  // namespace

MeasuredFilterSettings MeasuredFilterSettings::FromEstimate(const ScreenEstimate& estimate)
{
    MeasuredFilterSettings settings;
    if (estimate.found) {
        settings.period = std::clamp(estimate.period, MinScreenPeriod, MaxScreenPeriod);
        settings.strength = estimate.strength;
    }
    return settings;
}

double LowPassDeviation(const MeasuredFilterSettings& settings)
{
    const double half = 0.5 * settings.period;
    if (settings.strength <= 0)
        return settings.smoothing * half;
    // A Gaussian of deviation s keeps exp(-2 pi^2 s^2 f^2) of a cosine of
    // frequency f: solve for the deviation that leaves ResidualLevels.
    const double f = 1 / settings.period;
    const double fall = std::log(std::max(settings.strength / ResidualLevels, 1.5));
    const double sigma = std::sqrt(fall / (2 * std::numbers::pi * std::numbers::pi * f * f));
    return settings.smoothing * std::clamp(sigma, 0.5, half);
}

MeasuredFilterSettings MeasuredFilterSettings::ForPeriod(double period)
{
    MeasuredFilterSettings settings;
    settings.period = period;
    return settings;
}

MeasuredFilter::MeasuredFilter(int width, int channels, const MeasuredFilterSettings& settings, int maxRows)
    : width_(width), channels_(channels), maxRows_(maxRows)
{
    if (width < 1 || (channels != 1 && channels != 3) || maxRows < 1)
        throw std::invalid_argument("MeasuredFilter: bad picture shape");
    if (settings.period == 0)
        return;
    if (!(settings.period >= MinScreenPeriod && settings.period <= MaxScreenPeriod))
        throw std::invalid_argument("MeasuredFilter: screen period out of range");
    const double sigma = LowPassDeviation(settings);
    radii_ = BoxRadii(sigma);
    edgeDistance_ = std::max(1, static_cast<int>(std::lround(settings.edgeReach * sigma)));
    context_ = radii_[0] + radii_[1] + radii_[2] + edgeDistance_;
    for (int k = 0; k < 256; ++k) {
        const int low = settings.edgeLow, high = std::max(settings.edgeHigh, low + 1);
        const int w = k <= low    ? 0
                      : k >= high ? 256
                                  : static_cast<int>((256 * (k - low) + (high - low) / 2) / (high - low));
        weights_[k] = static_cast<std::uint16_t>(w);
    }
    const std::size_t plane = static_cast<std::size_t>(maxRows + 2 * context_) * width;
    scan_.resize(plane * channels);
    low_.resize(plane * channels);
    scratch_.resize(plane * channels);
    sums_.resize(width);
    padded_.resize(width + 2 * (radii_[2] + 1));
    weightRow_.resize(width);
}

std::string MeasuredFilter::Describe() const
{
    if (Copies())
        return "copy";
    return "boxes of radius " + std::to_string(radii_[0]) + ", " + std::to_string(radii_[1]) + ", " +
           std::to_string(radii_[2]) + ", edge distance " + std::to_string(edgeDistance_);
}

void MeasuredFilter::Filter(const std::uint8_t* rows, int rowCount, int innerBegin, int innerEnd, std::uint8_t* output)
{
    Run(rows, rowCount, innerBegin, innerEnd, output);
}

void MeasuredFilter::Filter(const std::uint16_t* rows, int rowCount, int innerBegin, int innerEnd,
                            std::uint16_t* output)
{
    Run(rows, rowCount, innerBegin, innerEnd, output);
}

template <typename Sample>
void MeasuredFilter::Run(const Sample* rows, int rowCount, int innerBegin, int innerEnd, Sample* output)
{
    const int n = innerEnd - innerBegin;
    if (innerBegin < 0 || innerEnd > rowCount || n < 0 || n > maxRows_)
        throw std::invalid_argument("MeasuredFilter: rows out of range");
    const std::size_t rowSamples = static_cast<std::size_t>(width_) * channels_;
    if (Copies()) {
        std::copy_n(rows + innerBegin * rowSamples, n * rowSamples, output);
        return;
    }
    if (n == 0)
        return;
    const int padded = n + 2 * context_;
    const std::size_t planeRows = static_cast<std::size_t>(maxRows_ + 2 * context_);
    const auto at = [&](std::vector<std::uint16_t>& plane, int c, int p) {
        return plane.data() + (c * planeRows + p) * width_;
    };
    for (int p = 0; p < padded; ++p) {
        // Rows past the given ones repeat the outermost given row.
        const int source = std::clamp(innerBegin - context_ + p, 0, rowCount - 1);
        const Sample* in = rows + source * rowSamples;
        for (int c = 0; c < channels_; ++c) {
            std::uint16_t* plane = at(scan_, c, p);
            for (int x = 0; x < width_; ++x)
                plane[x] = Widen(in[x * channels_ + c]);
        }
    }
    LowPass(padded);

    const int d = edgeDistance_;
    for (int i = 0; i < n; ++i) {
        const int p = context_ + i;
        // The edge contrast: the largest difference of the low-passed picture
        // across d, along the row or down the column, over the channels.
        std::fill(weightRow_.begin(), weightRow_.end(), 0);
        for (int c = 0; c < channels_; ++c) {
            const std::uint16_t* row = at(low_, c, p);
            const std::uint16_t* up = at(low_, c, p - d);
            const std::uint16_t* down = at(low_, c, p + d);
            for (int x = 0; x < width_; ++x) {
                const int left = row[std::max(x - d, 0)], right = row[std::min(x + d, width_ - 1)];
                const int across = std::abs(right - left), along = std::abs(down[x] - up[x]);
                weightRow_[x] = static_cast<std::uint16_t>(std::max<int>({weightRow_[x], across, along}));
            }
        }
        for (int x = 0; x < width_; ++x)
            weightRow_[x] = weights_[weightRow_[x] >> 8];
        Sample* out = output + i * rowSamples;
        for (int c = 0; c < channels_; ++c) {
            const std::uint16_t* scan = at(scan_, c, p);
            const std::uint16_t* low = at(low_, c, p);
            for (int x = 0; x < width_; ++x) {
                const int detail = scan[x] - low[x];
                const int blended = low[x] + ((detail * weightRow_[x] + 128) >> 8);
                Narrow(static_cast<std::uint32_t>(blended), out[x * channels_ + c]);
            }
        }
    }
}

void MeasuredFilter::LowPass(int paddedRows)
{
    const std::size_t planeRows = static_cast<std::size_t>(maxRows_ + 2 * context_);
    const auto at = [&](std::vector<std::uint16_t>& plane, int c, int p) {
        return plane.data() + (c * planeRows + p) * width_;
    };
    // Along the rows: scan -> scratch, three boxes per row, edges repeated.
    for (int c = 0; c < channels_; ++c)
        for (int p = 0; p < paddedRows; ++p) {
            const std::uint16_t* in = at(scan_, c, p);
            std::uint16_t* out = at(scratch_, c, p);
            for (int r : radii_) {
                const int w = 2 * r + 1;
                const float reciprocal = 1.0f / static_cast<float>(w);
                std::fill_n(padded_.begin(), r, in[0]);
                std::copy_n(in, width_, padded_.begin() + r);
                std::fill_n(padded_.begin() + r + width_, r + 1, in[width_ - 1]);
                std::uint32_t sum = 0;
                for (int k = 0; k < w; ++k)
                    sum += padded_[k];
                for (int x = 0; x < width_; ++x) {
                    out[x] = BoxMean(sum, reciprocal);
                    sum += padded_[x + w] - padded_[x];
                }
                in = out;
            }
        }
    // Down the columns: scratch -> low -> scratch -> low, each box leaving
    // its radius of rows unfinished at both ends.
    std::vector<std::uint16_t>* from = &scratch_;
    std::vector<std::uint16_t>* to = &low_;
    int first = 0, end = paddedRows;  // rows of *from that hold values
    for (int pass = 0; pass < 3; ++pass) {
        const int r = radii_[pass], w = 2 * r + 1;
        const float reciprocal = 1.0f / static_cast<float>(w);
        for (int c = 0; c < channels_; ++c) {
            std::fill(sums_.begin(), sums_.end(), 0u);
            for (int k = first; k < first + w; ++k) {
                const std::uint16_t* in = at(*from, c, k);
                for (int x = 0; x < width_; ++x)
                    sums_[x] += in[x];
            }
            for (int p = first + r; p < end - r; ++p) {
                std::uint16_t* out = at(*to, c, p);
                for (int x = 0; x < width_; ++x)
                    out[x] = BoxMean(sums_[x], reciprocal);
                if (p + r + 1 < end) {
                    const std::uint16_t* enter = at(*from, c, p + r + 1);
                    const std::uint16_t* leave = at(*from, c, p - r);
                    for (int x = 0; x < width_; ++x)
                        sums_[x] += enter[x] - leave[x];
                }
            }
        }
        first += r;
        end -= r;
        std::swap(from, to);
    }
    // After three passes the result sits in *from.
    if (from != &low_)
        std::swap(low_, scratch_);
}
