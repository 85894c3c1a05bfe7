// The measured descreen: planes of 16-bit samples, box filters by running
// sums, a blend weight per pixel from edge contrast and screen energy, and
// the blend. Integer arithmetic throughout but for the rounding of box means
// (exact float products), so every run gives the same bytes.
#include "filter/MeasuredFilter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace {

// Three box radii whose boxes together have a variance closest to sigma^2:
// a box of width 2r + 1 has variance ((2r + 1)^2 - 1) / 12 = r (r + 1) / 3.
std::vector<int> BoxRadii(double sigma)
{
    const double target = sigma * sigma;
    std::vector<int> best{0, 0, 1};
    double bestError = 1e300;
    for (int r = 0; r <= 64; ++r)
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

// The mean of a box from its sum, rounded. A sum of up to 257 16-bit samples
// is exact in a float and the product is one IEEE rounding, so the mean does
// not depend on where a running sum started.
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
// round(v / 257): the nearest 8-bit level.
inline void Narrow(std::uint32_t v, std::uint8_t& out)
{
    out = static_cast<std::uint8_t>((v * 255 + 32767) / 65535);
}
inline void Narrow(std::uint32_t v, std::uint16_t& out)
{
    out = static_cast<std::uint16_t>(v);
}

// One box of radius r along a row, the row's end samples repeated past its
// ends; padded has room for width + 2r + 1 samples. in and out may be one.
void BoxAlongRow(const std::uint16_t* in, std::uint16_t* out, int width, int r, std::uint16_t* padded)
{
    const int w = 2 * r + 1;
    const float reciprocal = 1.0f / static_cast<float>(w);
    std::fill_n(padded, r, in[0]);
    std::copy_n(in, width, padded + r);
    std::fill_n(padded + r + width, r + 1, in[width - 1]);
    std::uint32_t sum = 0;
    for (int k = 0; k < w; ++k)
        sum += padded[k];
    for (int x = 0; x < width; ++x) {
        out[x] = BoxMean(sum, reciprocal);
        const int change = padded[x + w] - padded[x];
        sum += static_cast<std::uint32_t>(change);
    }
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

MeasuredFilterSettings MeasuredFilterSettings::ForPeriod(double period)
{
    MeasuredFilterSettings settings;
    settings.period = period;
    return settings;
}

double LowPassDeviation(const MeasuredFilterSettings& settings)
{
    // Half the period takes a resolved screen away together with the moiré
    // its inks make with each other. A weak screen (one finer than the scan
    // folds back as a faint pattern) needs less.
    const double half = 0.5 * settings.period;
    const double share =
        settings.strength > 0 ? std::clamp(std::sqrt(settings.strength / StrongScreen), 0.5, 1.0) : 1.0;
    return settings.smoothing * half * share;
}

MeasuredFilter::MeasuredFilter(int width, int channels, const MeasuredFilterSettings& settings, int maxRows)
    : width_(width), channels_(channels), maxRows_(maxRows)
{
    if (width < 1 || (channels != 1 && channels != 3) || maxRows < 1)
        throw std::invalid_argument("MeasuredFilter: bad picture shape");
    if (settings.period == 0)
        return;
    if (!ValidScreenPeriod(settings.period))
        throw std::invalid_argument("MeasuredFilter: screen period out of range");
    const double sigma = LowPassDeviation(settings);
    radii_ = BoxRadii(sigma);
    edgeDistance_ = std::max(1, static_cast<int>(std::lround(settings.edgeReach * sigma)));
    for (int k = 0; k < 256; ++k) {
        const int low = settings.edgeLow, high = std::max(settings.edgeHigh, low + 1);
        const int w = k <= low    ? 0
                      : k >= high ? 256
                                  : static_cast<int>((256 * (k - low) + (high - low) / 2) / (high - low));
        weights_[k] = static_cast<std::uint16_t>(w);
    }
    if (settings.coherenceWindow > 0) {
        window_ = std::max(3, static_cast<int>(std::lround(settings.coherenceWindow * settings.period)) | 1);
        coherenceLow_ = settings.coherenceLow;
        coherenceHigh_ = std::max(settings.coherenceHigh, settings.coherenceLow + 1e-3);
    }
    // The gradients reach one row further than their window.
    context_ = radii_[0] + radii_[1] + radii_[2] + std::max(edgeDistance_, window_ > 0 ? window_ / 2 + 1 : 0);
    const std::size_t plane = static_cast<std::size_t>(maxRows + 2 * context_) * width;
    scan_.resize(plane * channels);
    low_.resize(plane * channels);
    scratch_.resize(plane * channels);
    if (window_ > 0) {
        luma_.resize(plane);
        tensor_.resize(3 * plane);
        windowed_.resize(3 * plane);
        paddedSums_.resize(width + window_ + 1);
        columnSums_.resize(3 * static_cast<std::size_t>(width));
    }
    sums_.resize(width);
    padded_.resize(width + 2 * radii_[2] + 1);
    weightRow_.resize(width);
}

std::string MeasuredFilter::Describe() const
{
    if (Copies())
        return "copy";
    return "boxes of radius " + std::to_string(radii_[0]) + ", " + std::to_string(radii_[1]) + ", " +
           std::to_string(radii_[2]) + ", edge distance " + std::to_string(edgeDistance_) + ", coherence window " +
           std::to_string(window_);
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
    const std::size_t planeSize = static_cast<std::size_t>(maxRows_ + 2 * context_) * width_;
    for (int p = 0; p < padded; ++p) {
        // Rows past the given ones repeat the outermost given row.
        const int source = std::clamp(innerBegin - context_ + p, 0, rowCount - 1);
        const Sample* in = rows + source * rowSamples;
        for (int c = 0; c < channels_; ++c) {
            std::uint16_t* plane = scan_.data() + c * planeSize + static_cast<std::size_t>(p) * width_;
            for (int x = 0; x < width_; ++x)
                plane[x] = Widen(in[x * channels_ + c]);
        }
    }
    LowPass(padded);
    if (window_ > 0)
        StructureTensor(context_, context_ + n);

    for (int i = 0; i < n; ++i) {
        const int p = context_ + i;
        WeightRow(p);
        Sample* out = output + i * rowSamples;
        for (int c = 0; c < channels_; ++c) {
            const std::uint16_t* scan = scan_.data() + c * planeSize + static_cast<std::size_t>(p) * width_;
            const std::uint16_t* low = low_.data() + c * planeSize + static_cast<std::size_t>(p) * width_;
            for (int x = 0; x < width_; ++x) {
                // low + (scan - low) * weight / 256, rounded.
                const int detail = scan[x] - low[x];
                const int blended = low[x] + ((detail * weightRow_[x] + 128) >> 8);
                Narrow(static_cast<std::uint32_t>(blended), out[x * channels_ + c]);
            }
        }
    }
}

// The blend weight of the scan along plane row p, into weightRow_: the
// larger of the edge weight and the quiet weight.
void MeasuredFilter::WeightRow(int p)
{
    const std::size_t planeSize = static_cast<std::size_t>(maxRows_ + 2 * context_) * width_;
    const int d = edgeDistance_;
    // The edge contrast: the largest difference of the low-passed picture
    // across 2d, along the row or down the column, over the channels.
    std::fill(weightRow_.begin(), weightRow_.end(), 0);
    for (int c = 0; c < channels_; ++c) {
        const std::uint16_t* row = low_.data() + c * planeSize + static_cast<std::size_t>(p) * width_;
        const std::uint16_t* up = row - static_cast<std::size_t>(d) * width_;
        const std::uint16_t* down = row + static_cast<std::size_t>(d) * width_;
        for (int x = 0; x < width_; ++x) {
            const int left = row[std::max(x - d, 0)], right = row[std::min(x + d, width_ - 1)];
            const int across = std::abs(right - left), along = std::abs(down[x] - up[x]);
            weightRow_[x] = static_cast<std::uint16_t>(std::max<int>({weightRow_[x], across, along}));
        }
    }
    for (int x = 0; x < width_; ++x)
        weightRow_[x] = weights_[weightRow_[x] >> 8];
    if (window_ == 0)
        return;
    // The coherence of the gradients, sqrt((xx - yy)^2 + 4 xy^2) / (xx + yy):
    // 1 where they all point one way, 0 where they point every way.
    const std::size_t offset = static_cast<std::size_t>(p) * width_;
    const std::int32_t* xx = windowed_.data() + offset;
    const std::int32_t* yy = xx + planeSize;
    const std::int32_t* xy = yy + planeSize;
    const float low2 = static_cast<float>(coherenceLow_ * coherenceLow_);
    const float high2 = static_cast<float>(coherenceHigh_ * coherenceHigh_);
    const float scale = 256 / (high2 - low2);
    for (int x = 0; x < width_; ++x) {
        const std::int64_t difference = std::int64_t{xx[x]} - yy[x], trace = std::int64_t{xx[x]} + yy[x];
        const float spread = static_cast<float>(difference * difference + 4 * std::int64_t{xy[x]} * xy[x]);
        const float total = static_cast<float>(trace) * static_cast<float>(trace);
        // The weight grows with the squared coherence from low2 to high2.
        const float above = spread - low2 * total;
        const float w = total > 0 ? std::clamp(above / total * scale, 0.0f, 256.0f) : 0.0f;
        weightRow_[x] = static_cast<std::uint16_t>(std::max<int>(weightRow_[x], static_cast<int>(w + 0.5f)));
    }
}

// The structure tensor of the scan's luminance summed over a window, for
// plane rows firstRow..endRow-1, into windowed_.
void MeasuredFilter::StructureTensor(int firstRow, int endRow)
{
    const std::size_t planeSize = static_cast<std::size_t>(maxRows_ + 2 * context_) * width_;
    const int h = window_ / 2;
    for (int p = firstRow - h - 1; p < endRow + h + 1; ++p) {
        std::int16_t* luma = luma_.data() + static_cast<std::size_t>(p) * width_;
        const std::uint16_t* blue = scan_.data() + static_cast<std::size_t>(p) * width_;
        if (channels_ == 1) {
            for (int x = 0; x < width_; ++x)
                luma[x] = static_cast<std::int16_t>(blue[x] >> 8);
            continue;
        }
        const std::uint16_t* green = blue + planeSize;
        const std::uint16_t* red = green + planeSize;
        for (int x = 0; x < width_; ++x)
            luma[x] = static_cast<std::int16_t>((29u * blue[x] + 150u * green[x] + 77u * red[x] + 32768u) >> 16);
    }
    for (int p = firstRow - h; p < endRow + h; ++p) {
        const std::int16_t* luma = luma_.data() + static_cast<std::size_t>(p) * width_;
        const std::int16_t* up = luma - width_;
        const std::int16_t* down = luma + width_;
        std::int32_t* xx = tensor_.data() + static_cast<std::size_t>(p) * width_;
        std::int32_t* yy = xx + planeSize;
        std::int32_t* xy = yy + planeSize;
        for (int x = 0; x < width_; ++x) {
            const int gx = luma[std::min(x + 1, width_ - 1)] - luma[std::max(x - 1, 0)];
            const int gy = down[x] - up[x];
            xx[x] = gx * gx;
            yy[x] = gy * gy;
            xy[x] = gx * gy;
        }
        // Window sums along the row, the row's ends repeated.
        for (std::int32_t* product : {xx, yy, xy}) {
            std::int32_t* row = paddedSums_.data();
            std::fill_n(row, h, product[0]);
            std::copy_n(product, width_, row + h);
            std::fill_n(row + h + width_, h + 1, product[width_ - 1]);
            std::int32_t sum = 0;
            for (int k = 0; k < window_; ++k)
                sum += row[k];
            for (int x = 0; x < width_; ++x) {
                product[x] = sum;
                sum += row[x + window_] - row[x];
            }
        }
    }
    // Down the columns.
    for (int t = 0; t < 3; ++t) {
        const std::int32_t* in = tensor_.data() + t * planeSize;
        std::int32_t* out = windowed_.data() + t * planeSize;
        std::int32_t* sums = columnSums_.data() + static_cast<std::size_t>(t) * width_;
        std::fill_n(sums, width_, 0);
        for (int k = firstRow - h; k <= firstRow + h; ++k)
            for (int x = 0; x < width_; ++x)
                sums[x] += in[static_cast<std::size_t>(k) * width_ + x];
        for (int p = firstRow; p < endRow; ++p) {
            std::copy_n(sums, width_, out + static_cast<std::size_t>(p) * width_);
            if (p + 1 < endRow) {
                const std::int32_t* enter = in + static_cast<std::size_t>(p + h + 1) * width_;
                const std::int32_t* leave = in + static_cast<std::size_t>(p - h) * width_;
                for (int x = 0; x < width_; ++x)
                    sums[x] += enter[x] - leave[x];
            }
        }
    }
}

// The low-pass of plane rows 0..paddedRows-1 of scan_ into low_: three boxes
// along every row, then three down the columns, each leaving its radius of
// rows unfinished at both ends.
void MeasuredFilter::LowPass(int paddedRows)
{
    const std::size_t planeSize = static_cast<std::size_t>(maxRows_ + 2 * context_) * width_;
    for (int c = 0; c < channels_; ++c)
        for (int p = 0; p < paddedRows; ++p) {
            const std::size_t offset = c * planeSize + static_cast<std::size_t>(p) * width_;
            BoxAlongRow(scan_.data() + offset, scratch_.data() + offset, width_, radii_[0], padded_.data());
            BoxAlongRow(scratch_.data() + offset, scratch_.data() + offset, width_, radii_[1], padded_.data());
            BoxAlongRow(scratch_.data() + offset, scratch_.data() + offset, width_, radii_[2], padded_.data());
        }
    // scratch -> low -> scratch -> low.
    std::uint16_t* from = scratch_.data();
    std::uint16_t* to = low_.data();
    int first = 0, end = paddedRows;  // the rows of from that hold values
    for (int pass = 0; pass < 3; ++pass) {
        const int r = radii_[pass], w = 2 * r + 1;
        const float reciprocal = 1.0f / static_cast<float>(w);
        for (int c = 0; c < channels_; ++c) {
            const std::uint16_t* in = from + c * planeSize;
            std::uint16_t* out = to + c * planeSize;
            std::fill(sums_.begin(), sums_.end(), 0u);
            for (int k = first; k < first + w; ++k)
                for (int x = 0; x < width_; ++x)
                    sums_[x] += in[static_cast<std::size_t>(k) * width_ + x];
            for (int p = first + r; p < end - r; ++p) {
                std::uint16_t* o = out + static_cast<std::size_t>(p) * width_;
                for (int x = 0; x < width_; ++x)
                    o[x] = BoxMean(sums_[x], reciprocal);
                if (p + r + 1 < end) {
                    const std::uint16_t* enter = in + static_cast<std::size_t>(p + r + 1) * width_;
                    const std::uint16_t* leave = in + static_cast<std::size_t>(p - r) * width_;
                    for (int x = 0; x < width_; ++x)
                        sums_[x] += static_cast<std::uint32_t>(enter[x] - leave[x]);
                }
            }
        }
        first += r;
        end -= r;
        std::swap(from, to);
    }
}
