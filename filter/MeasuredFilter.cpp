// The measured descreen: its settings, and its plain form: planes of 16-bit
// samples, box filters by running sums, a blend weight per pixel from edge
// contrast and line coherence, and the blend. Integer arithmetic throughout
// but for the rounding of box means (exact float products) and the line
// weight, so every run gives the same bytes.
#include "filter/MeasuredFilter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <span>
#include <stdexcept>
#include <utility>

#include "filter/MeasuredArithmetic.h"
#include "filter/MeasuredRings.h"
#include "filter/MeasuredRows.h"

namespace {

// The variance of the boxes of radius 1, 1, 1: the paper test's contrast
// grows as the low-pass narrows only down to them (without that bound the
// narrower low-pass of a picture of much detail took back less of the
// letters' edges near paper: three of the simulator's pages' text fell more
// than 0.5 dB under the scan's).
constexpr double LeastBoxesVariance = 2;

using measured::BoxMean;
using measured::Narrow;
using measured::Widen;

// A box of width 2r + 1 has variance ((2r + 1)^2 - 1) / 12 = r (r + 1) / 3;
// boxes in a row add theirs.
double BoxVariance(std::span<const int> radii)
{
    double variance = 0;
    for (int r : radii)
        variance += r * (r + 1) / 3.0;
    return variance;
}

// Three box radii whose boxes together have a variance closest to sigma^2.
std::vector<int> BoxRadii(double sigma)
{
    const double target = sigma * sigma;
    std::vector<int> best{0, 0, 1};
    double bestError = 1e300;
    for (int r = 0; r <= 64; ++r)
        for (int more = 0; more <= 2; ++more) {
            const int radii[3] = {r, more >= 2 ? r + 1 : r, more >= 1 ? r + 1 : r};
            const double variance = BoxVariance(radii);
            const double error = std::abs(variance - target);
            if (variance > 0 && error < bestError) {
                bestError = error;
                best.assign(radii, radii + 3);
            }
        }
    return best;
}

// What a box of radius r keeps of a cosine of frequency f (cycles per
// pixel) along its run.
double BoxResponse(int r, double f)
{
    const double width = 2 * r + 1, s = std::sin(std::numbers::pi * f);
    return std::abs(s) < 1e-12 ? 1.0 : std::sin(width * std::numbers::pi * f) / (width * s);
}

// The most of any peak at the screen's frequency or above, in 8-bit levels,
// that boxes of these radii along the rows and down the columns leave.
double ScreenResidual(const std::vector<int>& radii, const MeasuredFilterSettings& settings)
{
    double most = 0;
    for (const ScreenPeak& peak : settings.peaks) {
        if (std::hypot(peak.fx, peak.fy) * settings.period < ScreenFrequencyShare)
            continue;
        double kept = 1;
        for (int r : radii)
            kept *= BoxResponse(r, peak.fx) * BoxResponse(r, peak.fy);
        most = std::max(most, std::abs(kept) * peak.amplitude);
    }
    return most;
}

// The next larger boxes: one more on the last of the smallest radii, so
// 1, 1, 1 grows to 1, 1, 2, then 1, 2, 2 and 2, 2, 2.
std::vector<int> NextBoxes(std::vector<int> radii)
{
    std::size_t last = 0;
    while (last + 1 < radii.size() && radii[last + 1] == radii.front())
        ++last;
    ++radii[last];
    return radii;
}

// Window sums along a run: out[i] = in[i] + ... + in[i + (window - 1) step]
// for count outputs (step 1 or 3, a row of one or three channels), through
// prefix sums (modulo 2^32, which the sums themselves never reach). The
// prefix chain is the only sequential part; the channels' chains run side
// by side.
template <typename In, typename Out, typename Finish>
void WindowSums(const In* in, int count, int window, int step, std::uint32_t* prefix, Out* out, Finish finish)
{
    const int total = (count + window - 1) * step;
    std::fill_n(prefix, step, 0u);
    // The running sums stay in registers: one chain per channel.
    if (step == 1) {
        std::uint32_t sum = 0;
        for (int i = 0; i < total; ++i)
            prefix[i + 1] = sum += static_cast<std::uint32_t>(in[i]);
    } else {
        std::uint32_t sums[3] = {};
        for (int i = 0; i < total; i += 3)
            for (int c = 0; c < 3; ++c)
                prefix[i + 3 + c] = sums[c] += static_cast<std::uint32_t>(in[i + c]);
    }
    const int span = window * step;
    for (int i = 0; i < count * step; ++i)
        out[i] = finish(prefix[i + span] - prefix[i]);
}

// The scan's weight (0..256) by 8-bit contrast: none up to low, all from
// high, in between in proportion, rounded.
void ContrastWeights(int low, int high, std::uint16_t* table)
{
    for (int k = 0; k < 256; ++k) {
        const int w = k <= low    ? 0
                      : k >= high ? 256
                                  : static_cast<int>((256 * (k - low) + (high - low) / 2) / (high - low));
        table[k] = static_cast<std::uint16_t>(w);
    }
}

}  // namespace

MeasuredFilterSettings MeasuredFilterSettings::FromEstimate(const ScreenEstimate& estimate)
{
    return FromEstimate(estimate, MeasuredFilterSettings{});
}

MeasuredFilterSettings MeasuredFilterSettings::FromEstimate(const ScreenEstimate& estimate,
                                                            MeasuredFilterSettings tuning)
{
    MeasuredFilterSettings settings = std::move(tuning);
    if (estimate.found) {
        settings.period = std::clamp(estimate.period, MinScreenPeriod, MaxScreenPeriod);
        settings.strength = estimate.strength;
        settings.angles = static_cast<int>(estimate.angles.size());
        settings.moirePeriod = estimate.filterPeriod;
        settings.peaks = estimate.peaks;
        settings.screenCoherence = estimate.coherence;
        settings.screenCoherenceAngle = estimate.coherenceAngle;
        settings.rosetteProminence = estimate.rosette.prominence;
        settings.detail = estimate.detail;
        settings.dotStrength = estimate.peaks.empty() ? estimate.strength : PrintedAmplitude(estimate.peaks.front());
        if (settings.dotStrength > 0) {
            const double share = PrintedAmplitude(estimate.secondOrder) / settings.dotStrength;
            settings.sharpness = std::clamp((share - SoftSumShare) / (SharpSumShare - SoftSumShare), 0.0, 1.0);
        }
    }
    return settings;
}

MeasuredFilterSettings MeasuredFilterSettings::ForPeriod(double period)
{
    return ForPeriod(period, MeasuredFilterSettings{});
}

MeasuredFilterSettings MeasuredFilterSettings::ForPeriod(double period, MeasuredFilterSettings tuning)
{
    MeasuredFilterSettings settings = std::move(tuning);
    settings.period = period;
    return settings;
}

int EdgeContrastFrom(int edgeDistance)
{
    return std::min(20 + 10 * edgeDistance, 60);
}

double LowPassDeviation(const MeasuredFilterSettings& settings)
{
    // Measured on generated pages: a little under half the period takes a
    // single screen away; several inks' rosette wants more as far as it
    // stands out of the picture (RosetteShareLow). A weak screen (one finer
    // than the scan folds back as a faint pattern) needs less.
    const double share = settings.angles > 1 ? RosetteShare(settings) : settings.oneInkShare;
    const double weakness =
        settings.strength > 0 ? std::clamp(std::sqrt(settings.strength / StrongScreen), 0.5, 1.0) : 1.0;
    double sigma = share * settings.period * weakness;
    // A strong moiré near twice the period (the inks' rosette) wants more.
    const double ratio = settings.moirePeriod / settings.period;
    const bool moire =
        ratio >= RosettePeriodsLow && ratio <= RosettePeriodsHigh && settings.moireShare * settings.moirePeriod > sigma;
    if (moire)
        sigma = settings.moireShare * settings.moirePeriod;
    // The scanner's own blur has taken part of a strong screen away already:
    // the low-pass adds only what is missing (deviations add as squares),
    // keeping at least half. (A weak screen's share above counts it.)
    if (weakness == 1.0 || moire) {
        const double missing = sigma * sigma - ScannerBlur * ScannerBlur;
        sigma = std::sqrt(std::max(missing, 0.25 * sigma * sigma));
    }
    const bool detailed = weakness < 1.0 && settings.detail >= settings.detailedPicture;
    return settings.smoothing * std::max(sigma, detailed ? settings.detailedLeastDeviation : settings.leastDeviation);
}

double RosetteShare(const MeasuredFilterSettings& settings)
{
    const double low = settings.rosetteShareLow, high = settings.rosetteShareHigh;
    if (settings.rosetteProminence <= settings.rosetteProminenceLow)
        return low;
    if (settings.rosetteProminence >= settings.rosetteProminenceHigh)
        return high;
    const double at = std::log(settings.rosetteProminence / settings.rosetteProminenceLow) /
                      std::log(settings.rosetteProminenceHigh / settings.rosetteProminenceLow);
    return low + (high - low) * at;
}

double ScreenWayCoherence(const MeasuredFilterSettings& settings)
{
    return settings.angles == 1 ? settings.screenCoherence * OneInkCoherenceFactor + ScreenCoherenceMargin
                                : settings.screenCoherence + settings.inksCoherenceMargin;
}

std::vector<int> LowPassBoxes(double sigma, const MeasuredFilterSettings& settings)
{
    std::vector<int> radii = BoxRadii(sigma);
    const double largest = MaxResidualGrowth * MaxResidualGrowth * sigma * sigma;
    while (ScreenResidual(radii, settings) > settings.residualLimit) {
        std::vector<int> next = NextBoxes(radii);
        if (BoxVariance(next) > largest)
            break;
        radii = std::move(next);
    }
    return radii;
}

MeasuredFilter::MeasuredFilter(int width, int channels, const MeasuredFilterSettings& settings, int maxRows,
                               FilterForm form)
    : width_(width), channels_(channels), maxRows_(maxRows), form_(form),
      stride_(static_cast<std::size_t>(width) * channels), places_(RowPlaces::Packed(width, channels))
{
    if (width < 1 || (channels != 1 && channels != 3) || maxRows < 1)
        throw std::invalid_argument("MeasuredFilter: bad picture shape");
    if (!FilterFormSupported(form))
        throw std::invalid_argument("MeasuredFilter: this CPU cannot run that form");
    if (settings.period == 0)
        return;
    if (!ValidScreenPeriod(settings.period))
        throw std::invalid_argument("MeasuredFilter: screen period out of range");
    const double sigma = LowPassDeviation(settings);
    radii_ = LowPassBoxes(sigma, settings);
    deviation_ = std::sqrt(BoxVariance(radii_));
    // Across fewer than two pixels on each side a halo of a letter's edge, left
    // in the low-pass a pixel or two away from it, would not count.
    edgeDistance_ = std::max(2, static_cast<int>(std::lround(settings.edgeReach * sigma)));
    // At most 127, so that twice it is a contrast the scan can reach.
    const double forScreen = std::min(settings.edgeScreenShare * settings.sharpness * settings.dotStrength, 127.0);
    const int low =
        settings.edgeLow > 0
            ? settings.edgeLow
            : std::max({EdgeContrastFrom(edgeDistance_), static_cast<int>(std::lround(forScreen)), settings.edgeLeast});
    const int high = std::max(settings.edgeHigh > 0 ? settings.edgeHigh : 2 * low, low + 1);
    edgeContrast_ = {low, high};
    ContrastWeights(low, high, weights_);
    if (settings.coherenceWindow > 0) {
        const double side =
            std::max(settings.coherenceWindow * settings.period, settings.sharpness * settings.coherenceLeastWindow);
        window_ = std::max(3, static_cast<int>(std::lround(side)) | 1);
        // A range of coherence as the squared low end and the scale.
        const auto range = [](double low, double high, float& low2, float& scale) {
            const double l2 = low * low, h2 = std::max(high * high, l2 + 1e-3);
            low2 = static_cast<float>(l2);
            scale = static_cast<float>(256 / (h2 - l2));
        };
        nearNyquist_ = settings.period <= NearNyquistPeriod;
        const double nearNyquist = nearNyquist_ ? settings.nearNyquistRaise : 0;
        plainCoherence_ = {settings.coherenceLow + nearNyquist, settings.coherenceHigh + nearNyquist};
        range(plainCoherence_[0], plainCoherence_[1], lineTest_.low2, lineTest_.scale);
        double low = plainCoherence_[0], high = plainCoherence_[1];
        const double aboveScreen = ScreenWayCoherence(settings);
        if (aboveScreen > low) {
            high += aboveScreen - low;
            low = aboveScreen;
            coherenceRaised_ = true;
        }
        screenCoherence_ = {low, high};
        range(low, high, lineTest_.screenLow2, lineTest_.screenScale);
        if (coherenceRaised_ && settings.screenLineLow > 0) {
            screenLineContrast_ = {settings.screenLineLow,
                                   std::max(settings.screenLineHigh, settings.screenLineLow + 1)};
            ContrastWeights(screenLineContrast_[0], screenLineContrast_[1], screenLineGate_);
        }
        // Rows bottom up turn every gradient's y, and so the doubled angle's
        // sine, round; negated exactly, the weights are those of the rows
        // top down, mirrored.
        const double sine = std::sin(settings.screenCoherenceAngle);
        lineTest_.cos2 = static_cast<float>(std::cos(settings.screenCoherenceAngle));
        lineTest_.sin2x2 = static_cast<float>(2 * (settings.rowsBottomUp ? -sine : sine));
        if (settings.screenWayCone < 45) {
            const double cosine = std::cos(2 * std::max(settings.screenWayCone, 0.0) * std::numbers::pi / 180);
            lineTest_.cone2 = static_cast<float>(cosine * cosine);
        }
    }
    if (settings.paperTest) {
        paper_.width = width;
        paper_.channels = channels;
        paper_.window = std::max(settings.paperLeastWindow,
                                 static_cast<int>(std::ceil(settings.paperWindowShare * settings.period))) |
                        1;
        paper_.reach = std::max(
            {1, settings.paperLeastReach, static_cast<int>(std::lround(settings.paperReachShare * settings.period))});
        paper_.flatness = settings.paperFlatness;
        paper_.level = static_cast<std::uint16_t>(std::clamp(settings.paperLevel, 0, 255) * 257);
        const int paperLow =
            settings.paperEdgeLow > 0
                ? settings.paperEdgeLow
                : std::max(LeastPaperEdgeLow,
                           static_cast<int>(std::lround(settings.paperEdgeContrast /
                                                        std::max(deviation_ * deviation_, LeastBoxesVariance))));
        paperContrast_ = {paperLow, std::max(2 * paperLow, paperLow + 1)};
        ContrastWeights(paperContrast_[0], paperContrast_[1], paperWeights_);
        paper_.farReach = settings.paperFarReach;
        if (paper_.HasFarReach()) {
            const int farLow = std::max(paperLow, EdgeContrastFrom(edgeDistance_));
            farPaperContrast_ = {farLow, std::max(2 * farLow, farLow + 1)};
            ContrastWeights(farPaperContrast_[0], farPaperContrast_[1], paperWeights_ + 256);
        }
    }
    // The gradients reach one row further than their window; the paper test
    // its window's half and its reach.
    context_ = radii_[0] + radii_[1] + radii_[2] + std::max(edgeDistance_, window_ > 0 ? window_ / 2 + 1 : 0);
    if (paper_.window > 0)
        context_ = std::max(context_, paper_.Lag());
    if (const measured::Rows* rows = measured::RowsFor(form)) {
        MeasuredShape shape;
        shape.width = width;
        shape.channels = channels;
        std::copy_n(radii_.begin(), 3, shape.radii.begin());
        shape.edgeDistance = edgeDistance_;
        shape.window = window_;
        shape.context = context_;
        shape.lineTest = lineTest_;
        std::copy_n(weights_, 256, shape.weights.begin());
        shape.paper = paper_;
        std::copy_n(paperWeights_, 512, shape.paperWeights.begin());
        shape.gateScreenLines = screenLineContrast_[0] > 0;
        std::copy_n(screenLineGate_, 256, shape.screenLineGate.begin());
        rings_ = std::make_unique<MeasuredRings>(shape, *rows);
        return;
    }
    planeRows_ = static_cast<std::size_t>(maxRows + 2 * context_);
    const std::size_t plane = planeRows_ * stride_;
    scan_.resize(plane);
    low_.resize(plane);
    scratch_.resize(plane);
    const int reach = std::max(radii_[0] + radii_[1] + radii_[2], window_);
    const std::size_t longRow = (static_cast<std::size_t>(width) + 2 * reach + 1) * channels;
    if (window_ > 0) {
        const std::size_t pixels = planeRows_ * width;
        luma_.resize(pixels);
        tensor_.resize(3 * pixels);
        windowed_.resize(3 * pixels);
        columnSums_.resize(3 * static_cast<std::size_t>(width));
        products_.resize(3 * (static_cast<std::size_t>(width) + window_));
    }
    sums_.resize(stride_);
    padded_.resize(longRow);
    along_.resize(longRow);
    alongToo_.resize(longRow);
    prefix_.resize(longRow + channels);
    weightRow_.resize(width);
    sampleWeights_.resize(stride_);
    if (paper_.window > 0) {
        nearPaperTest_ = std::make_unique<NearPaper>(paper_, measured::portable::RowTable);
        paperWords_ = static_cast<std::size_t>(measured::BitWords(width));
        nearPaper_.resize(planeRows_ * 2 * paperWords_);
    }
    if (paper_.window > 0 || screenLineContrast_[0] > 0)
        paddedLow_.resize(stride_ + 2 * static_cast<std::size_t>(edgeDistance_) * channels);
    if (window_ > 0) {
        lineRow_.resize(width);
        screenWayRow_.resize(width);
    }
}

MeasuredFilter::~MeasuredFilter() = default;
MeasuredFilter::MeasuredFilter(MeasuredFilter&&) noexcept = default;
MeasuredFilter& MeasuredFilter::operator=(MeasuredFilter&&) noexcept = default;

std::string MeasuredFilter::Describe() const
{
    if (Copies())
        return "copy";
    char deviation[32];
    std::snprintf(deviation, sizeof deviation, "deviation %.2f px, ", deviation_);
    std::string text = deviation;
    const auto add = [&text](const char* words, int value) {
        text += words;
        text += std::to_string(value);
    };
    add("boxes of radius ", radii_[0]);
    add(", ", radii_[1]);
    add(", ", radii_[2]);
    add(", edge distance ", edgeDistance_);
    add(", edge contrast ", edgeContrast_[0]);
    add(" to ", edgeContrast_[1]);
    add(", coherence window ", window_);
    // The line test's ranges only where the period or the screen moved them
    // from where the settings put them.
    char range[64];
    if (window_ > 0 && nearNyquist_) {
        std::snprintf(range, sizeof range, ", coherence %.2f to %.2f", plainCoherence_[0], plainCoherence_[1]);
        text += range;
    }
    if (window_ > 0 && coherenceRaised_) {
        std::snprintf(range, sizeof range, ", along the screen %.2f to %.2f", screenCoherence_[0], screenCoherence_[1]);
        text += range;
        if (screenLineContrast_[0] > 0) {
            add(" from contrast ", screenLineContrast_[0]);
            add(" to ", screenLineContrast_[1]);
        }
    }
    if (paper_.window > 0) {
        add(", paper window ", paper_.window);
        add(" within ", paper_.reach);
        add(" px, contrast ", paperContrast_[0]);
        add(" to ", paperContrast_[1]);
        if (farPaperContrast_[0] > 0) {
            add(", within ", paper_.farReach);
            add(" px ", farPaperContrast_[0]);
            add(" to ", farPaperContrast_[1]);
        }
    }
    return text;
}

void MeasuredFilter::Filter(const std::uint8_t* rows, int rowCount, int innerBegin, int innerEnd, std::uint8_t* output)
{
    Run(rows, rowCount, innerBegin, innerEnd, output, false);
}

void MeasuredFilter::Filter(const std::uint16_t* rows, int rowCount, int innerBegin, int innerEnd,
                            std::uint16_t* output)
{
    Run(rows, rowCount, innerBegin, innerEnd, output, false);
}

void MeasuredFilter::FilterNext(const std::uint8_t* rows, int rowCount, int innerBegin, int innerEnd,
                                std::uint8_t* output)
{
    Run(rows, rowCount, innerBegin, innerEnd, output, true);
}

void MeasuredFilter::FilterNext(const std::uint16_t* rows, int rowCount, int innerBegin, int innerEnd,
                                std::uint16_t* output)
{
    Run(rows, rowCount, innerBegin, innerEnd, output, true);
}

void MeasuredFilter::PlaceRows(const RowPlaces& places)
{
    if (places.inStride < stride_ || places.outStride < stride_ || places.keepFrom < 0 ||
        places.keepTo <= places.keepFrom || places.keepTo > width_)
        throw std::invalid_argument("MeasuredFilter: rows placed outside themselves");
    places_ = places;
    if (rings_)
        rings_->PlaceRows(places);
}

template <typename Sample>
void MeasuredFilter::Run(const Sample* rows, int rowCount, int innerBegin, int innerEnd, Sample* output, bool follows)
{
    const int n = innerEnd - innerBegin;
    if (innerBegin < 0 || innerEnd > rowCount || n < 0 || n > maxRows_)
        throw std::invalid_argument("MeasuredFilter: rows out of range");
    // The samples of each output row that are written.
    const std::size_t keepFrom = static_cast<std::size_t>(places_.keepFrom) * channels_,
                      keepTo = static_cast<std::size_t>(places_.keepTo) * channels_;
    if (Copies()) {
        for (int i = 0; i < n; ++i) {
            const Sample* in = rows + static_cast<std::size_t>(innerBegin + i) * places_.inStride;
            std::copy(in + keepFrom, in + keepTo, output + static_cast<std::size_t>(i) * places_.outStride + keepFrom);
        }
        return;
    }
    if (n == 0)
        return;
    if (rings_) {
        rings_->Run(rows, rowCount, innerBegin, innerEnd, output, follows);
        return;
    }
    const int padded = n + 2 * context_;
    for (int p = 0; p < padded; ++p) {
        // Rows past the given ones repeat the outermost given row.
        const int source = std::clamp(innerBegin - context_ + p, 0, rowCount - 1);
        const Sample* in = rows + static_cast<std::size_t>(source) * places_.inStride;
        std::uint16_t* plane = scan_.data() + p * stride_;
        for (std::size_t i = 0; i < stride_; ++i)
            plane[i] = Widen(in[i]);
    }
    LowPass(padded);
    if (window_ > 0)
        StructureTensor(context_, context_ + n);
    if (paper_.window > 0)
        NearPaperFlags(context_, context_ + n);

    for (int i = 0; i < n; ++i) {
        const int p = context_ + i;
        WeightRow(p);
        if (paper_.window > 0)
            PaperWeightRow(p);
        for (int x = 0; x < width_; ++x)
            for (int c = 0; c < channels_; ++c)
                sampleWeights_[static_cast<std::size_t>(x) * channels_ + c] = weightRow_[x];
        const std::uint16_t* scan = scan_.data() + p * stride_;
        const std::uint16_t* low = low_.data() + p * stride_;
        Sample* out = output + static_cast<std::size_t>(i) * places_.outStride;
        for (std::size_t k = keepFrom; k < keepTo; ++k) {
            Narrow(static_cast<std::uint32_t>(measured::Blend(scan[k], low[k], sampleWeights_[k])), out[k]);
        }
    }
}

// The blend weight of the scan along plane row p, into weightRow_: the
// larger of the edge weight and the line weight.
void MeasuredFilter::WeightRow(int p)
{
    const int d = edgeDistance_, ch = channels_;
    // The edge contrast: the largest difference of the low-passed picture
    // across 2d, along the row or down the column, over the channels.
    const std::uint16_t* row = low_.data() + p * stride_;
    const std::uint16_t* up = row - d * stride_;
    const std::uint16_t* down = row + d * stride_;
    // Per sample first (sampleWeights_ holds the contrasts for a moment),
    // columns past the ends repeating the end columns; then per pixel.
    std::uint16_t* most = sampleWeights_.data();
    const auto sample = [&](std::size_t k, std::size_t left, std::size_t right) {
        const int across = std::abs(row[right] - row[left]), along = std::abs(down[k] - up[k]);
        most[k] = static_cast<std::uint16_t>(std::max(across, along));
    };
    const std::size_t reach = static_cast<std::size_t>(d) * ch;
    const std::size_t firstInside = std::min(reach, stride_),
                      endInside = std::max(stride_ - std::min(reach, stride_), firstInside);
    for (std::size_t k = 0; k < firstInside; ++k)
        sample(k, k % ch, std::min(k + reach, stride_ - ch + k % ch));
    for (std::size_t k = firstInside; k < endInside; ++k)
        sample(k, k - reach, k + reach);
    for (std::size_t k = endInside; k < stride_; ++k)
        sample(k, k >= reach ? k - reach : k % ch, stride_ - ch + k % ch);
    for (int x = 0; x < width_; ++x) {
        int largest = 0;
        for (int c = 0; c < ch; ++c)
            largest = std::max<int>(largest, most[static_cast<std::size_t>(x) * ch + c]);
        weightRow_[x] = weights_[largest >> 8];
    }
    if (window_ == 0)
        return;
    // The coherence of the gradients, sqrt((xx - yy)^2 + 4 xy^2) / (xx + yy):
    // 1 where they all point one way, 0 where they point every way. The
    // weight grows with its square from low^2 to high^2.
    const std::size_t pixels = planeRows_ * width_;
    const std::int32_t* xx = windowed_.data() + static_cast<std::size_t>(p) * width_;
    const std::int32_t* yy = xx + pixels;
    const std::int32_t* xy = yy + pixels;
    for (int x = 0; x < width_; ++x)
        lineRow_[x] = static_cast<std::uint16_t>(measured::LineWeight(xx[x], yy[x], xy[x], lineTest_));
    // Along the screen, lines only as far as the low-pass shows them.
    if (screenLineContrast_[0] > 0) {
        for (int x = 0; x < width_; ++x) {
            const float difference = static_cast<float>(xx[x]) - static_cast<float>(yy[x]);
            const float c = static_cast<float>(xy[x]);
            screenWayRow_[x] = measured::AlongScreen(difference, c, measured::Spread(difference, c), lineTest_);
        }
        measured::portable::RowTable.gateLines(row - d * stride_, PaddedLowRow(p), down,
                                               static_cast<measured::Index>(reach), width_, ch, screenLineGate_,
                                               screenWayRow_.data(), most, lineRow_.data());
    }
    for (int x = 0; x < width_; ++x)
        weightRow_[x] = std::max(weightRow_[x], lineRow_[x]);
}

// Low-pass plane row p with its end pixels repeated the edge distance, in
// paddedLow_.
const std::uint16_t* MeasuredFilter::PaddedLowRow(int p)
{
    const std::size_t reach = static_cast<std::size_t>(edgeDistance_) * channels_;
    std::copy_n(low_.data() + p * stride_, stride_, paddedLow_.begin() + static_cast<std::ptrdiff_t>(reach));
    measured::RepeatEndPixels(paddedLow_.data() + reach, stride_, channels_, reach);
    return paddedLow_.data() + reach;
}

// The paper test's flags of plane rows firstRow..endRow-1 into nearPaper_,
// from the rows its lag around them.
void MeasuredFilter::NearPaperFlags(int firstRow, int endRow)
{
    const int lag = nearPaperTest_->Lag();
    nearPaperTest_->Restart();
    for (int p = firstRow - lag; p < endRow + lag; ++p)
        if (nearPaperTest_->Put(scan_.data() + p * stride_)) {
            measured::BitWord* flags = nearPaper_.data() + static_cast<std::size_t>(p - lag) * 2 * paperWords_;
            std::copy_n(nearPaperTest_->Near(), paperWords_, flags);
            std::copy_n(nearPaperTest_->Far(), paperWords_, flags + paperWords_);
        }
}

// The weights near paper along plane row p, raised into weightRow_.
void MeasuredFilter::PaperWeightRow(int p)
{
    const int d = edgeDistance_, ch = channels_;
    const std::uint16_t* row = low_.data() + p * stride_;
    const std::size_t reach = static_cast<std::size_t>(d) * ch;
    const measured::BitWord* flags = nearPaper_.data() + static_cast<std::size_t>(p) * 2 * paperWords_;
    measured::portable::RowTable.paperWeights(row - d * stride_, PaddedLowRow(p), row + d * stride_,
                                              static_cast<measured::Index>(reach), width_, ch, paperWeights_, flags,
                                              flags + paperWords_, sampleWeights_.data(), weightRow_.data());
}

// The structure tensor of the scan's luminance summed over a window, for
// plane rows firstRow..endRow-1, into windowed_.
void MeasuredFilter::StructureTensor(int firstRow, int endRow)
{
    const std::size_t pixels = planeRows_ * width_;
    const int h = window_ / 2, ch = channels_;
    for (int p = firstRow - h - 1; p < endRow + h + 1; ++p) {
        std::int16_t* luma = luma_.data() + static_cast<std::size_t>(p) * width_;
        const std::uint16_t* scan = scan_.data() + p * stride_;
        if (ch == 1) {
            for (int x = 0; x < width_; ++x)
                luma[x] = static_cast<std::int16_t>(scan[x] >> 8);
            continue;
        }
        for (int x = 0; x < width_; ++x) {
            const std::uint16_t* bgr = scan + 3 * static_cast<std::size_t>(x);
            luma[x] = measured::Luma(bgr[0], bgr[1], bgr[2]);
        }
    }
    // Rows of the three gradient products, each with its ends repeated.
    const std::size_t productRow = static_cast<std::size_t>(width_) + window_;
    std::int32_t* products[3] = {products_.data(), products_.data() + productRow, products_.data() + 2 * productRow};
    for (int p = firstRow - h; p < endRow + h; ++p) {
        const std::int16_t* luma = luma_.data() + static_cast<std::size_t>(p) * width_;
        const std::int16_t* up = luma - width_;
        const std::int16_t* down = luma + width_;
        std::int32_t* gxx = products[0] + h;
        std::int32_t* gyy = products[1] + h;
        std::int32_t* gxy = products[2] + h;
        const auto gradients = [&](int x, int gx) {
            const int gy = down[x] - up[x];
            gxx[x] = gx * gx;
            gyy[x] = gy * gy;
            gxy[x] = gx * gy;
        };
        gradients(0, luma[std::min(1, width_ - 1)] - luma[0]);
        for (int x = 1; x < width_ - 1; ++x)
            gradients(x, luma[x + 1] - luma[x - 1]);
        if (width_ > 1)
            gradients(width_ - 1, luma[width_ - 1] - luma[width_ - 2]);
        const std::size_t at = static_cast<std::size_t>(p) * width_;
        for (int t = 0; t < 3; ++t) {
            std::int32_t* product = products[t];
            std::fill_n(product, h, product[h]);
            std::fill_n(product + h + width_, h, product[h + width_ - 1]);
            WindowSums(product, width_, window_, 1, prefix_.data(), tensor_.data() + t * pixels + at,
                       [](std::uint32_t sum) { return static_cast<std::int32_t>(sum); });
        }
    }
    // Down the columns.
    for (int t = 0; t < 3; ++t) {
        const std::int32_t* in = tensor_.data() + t * pixels;
        std::int32_t* out = windowed_.data() + t * pixels;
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

// Three boxes along one row of samples: the row with its end pixels
// repeated the boxes' total radius past both ends, each box over a run that
// shrinks by its radius.
void MeasuredFilter::BoxesAlongRow(const std::uint16_t* in, std::uint16_t* out)
{
    const int ch = channels_, reach = radii_[0] + radii_[1] + radii_[2];
    for (int k = 0; k < reach; ++k)
        for (int c = 0; c < ch; ++c) {
            padded_[static_cast<std::size_t>(k) * ch + c] = in[c];
            padded_[static_cast<std::size_t>(reach + width_ + k) * ch + c] = in[stride_ - ch + c];
        }
    std::copy_n(in, stride_, padded_.begin() + static_cast<std::ptrdiff_t>(reach) * ch);
    const std::uint16_t* from = padded_.data();
    int count = width_ + 2 * reach;
    std::uint16_t* targets[3] = {along_.data(), alongToo_.data(), out};
    for (int pass = 0; pass < 3; ++pass) {
        const int w = 2 * radii_[pass] + 1;
        const float reciprocal = 1.0f / static_cast<float>(w);
        count -= w - 1;
        WindowSums(from, count, w, ch, prefix_.data(), targets[pass],
                   [reciprocal](std::uint32_t sum) { return BoxMean(static_cast<std::int32_t>(sum), reciprocal); });
        from = targets[pass];
    }
}

// The low-pass of plane rows 0..paddedRows-1 of scan_ into low_: three boxes
// along every row, then three down the columns, each leaving its radius of
// rows unfinished at both ends.
void MeasuredFilter::LowPass(int paddedRows)
{
    for (int p = 0; p < paddedRows; ++p)
        BoxesAlongRow(scan_.data() + p * stride_, scratch_.data() + p * stride_);
    // scratch -> low -> scratch -> low.
    std::uint16_t* from = scratch_.data();
    std::uint16_t* to = low_.data();
    int first = 0, end = paddedRows;  // the rows of from that hold values
    for (int pass = 0; pass < 3; ++pass) {
        const int r = radii_[pass], w = 2 * r + 1;
        const float reciprocal = 1.0f / static_cast<float>(w);
        std::fill(sums_.begin(), sums_.end(), 0);
        for (int k = first; k < first + w; ++k) {
            const std::uint16_t* in = from + k * stride_;
            for (std::size_t i = 0; i < stride_; ++i)
                sums_[i] += in[i];
        }
        for (int p = first + r; p < end - r; ++p) {
            std::uint16_t* out = to + p * stride_;
            for (std::size_t i = 0; i < stride_; ++i)
                out[i] = BoxMean(sums_[i], reciprocal);
            if (p + r + 1 < end) {
                const std::uint16_t* enter = from + (p + r + 1) * stride_;
                const std::uint16_t* leave = from + (p - r) * stride_;
                for (std::size_t i = 0; i < stride_; ++i)
                    sums_[i] += enter[i] - leave[i];
            }
        }
        first += r;
        end -= r;
        std::swap(from, to);
    }
}
