// The screen measurement: summed windowed power spectra of the tiles, each
// frequency's power against the median power of its ring, and the lattice of
// the strongest peaks.
#include "filter/ScreenMeasure.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace {

// A peak must stand this far above the median power of its ring, and its
// cosine must swing by this many 8-bit levels, to count as a screen; a
// weaker one must stand out much further. (Lines of text and rulings can make
// peaks of a few levels that stand out tens of times.)
constexpr double MinProminence = 12;
constexpr double MinAmplitude = 5;
constexpr double WeakProminence = 150;
constexpr double WeakAmplitude = 1.5;
// Peaks of the main screen lie within this share of its radius; angles
// closer than AngleMerge degrees are one angle.
constexpr double RingTolerance = 0.04;
constexpr double AngleMerge = 4;
// Two peaks are a quarter turn apart within about 4 degrees; a peak at their
// sum or difference lies within this many frequency steps of it and need
// only stand this far above its ring.
constexpr double PerpendicularCosine = 0.07;
constexpr double HarmonicReach = 1.5;
constexpr double FaintProminence = 3;
// Share of the strongest peak's amplitude that a peak needs to be named
// among the angles, or to size the low-pass.
constexpr double AngleShare = 0.15;
constexpr double FilterShare = 0.35;
// How many times the strongest peak's ring another ring's peaks must add up
// to, to be taken for the screen instead.
constexpr double RingTakeover = 2;
// Where the picture's own detail is measured, in cycles per pixel.
constexpr double DetailFrequency = 0.2;

int PowerOfTwoAtMost(int n)
{
    int p = 1;
    while (p * 2 <= n)
        p *= 2;
    return p;
}

std::vector<double> HannWindow(int n)
{
    std::vector<double> w(n);
    for (int i = 0; i < n; ++i)
        w[i] = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / n);
    return w;
}

// Whether a peak lies on the main screen's ring.
bool OnRing(const ScreenPeak& peak, double mainRadius)
{
    return std::abs(std::hypot(peak.fx, peak.fy) - mainRadius) <= RingTolerance * mainRadius;
}

double FoldAngle(double degrees)
{
    double a = std::fmod(degrees, 90.0);
    if (a < 0)
        a += 90;
    return a;
}

}  // namespace

std::vector<TileRect> ScreenMeasure::TilePlan(int width, int height)
{
    std::vector<TileRect> plan;
    const int side = std::min(TileSize, PowerOfTwoAtMost(std::min(width, height)));
    if (width < MinTileSize || height < MinTileSize || side < MinTileSize)
        return plan;
    // Centres at a sixth, a half and five sixths of each side.
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            const auto place = [side](int extent, int k) {
                const int left = static_cast<int>(std::lround(extent * (2 * k + 1) / 6.0 - side / 2.0));
                return std::clamp(left, 0, extent - side);
            };
            const TileRect tile{place(width, i), place(height, j), side};
            const bool seen = std::any_of(plan.begin(), plan.end(),
                                          [&](const TileRect& t) { return t.left == tile.left && t.top == tile.top; });
            if (!seen)
                plan.push_back(tile);
        }
    return plan;
}

namespace {

// The transform of one tile, its mean taken away and a Hann window
// applied, into square (size x size); scratch holds one column.
void TransformTile(const std::uint16_t* luma, int size, std::ptrdiff_t stride, const Fft& fft,
                   const std::vector<double>& window, std::vector<std::complex<double>>& square,
                   std::vector<std::complex<double>>& scratch)
{
    const std::size_t n = static_cast<std::size_t>(size);
    double mean = 0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            mean += luma[y * stride + x];
    mean /= static_cast<double>(n * n);
    square.resize(n * n);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            square[y * n + x] = (luma[y * stride + x] - mean) / 257.0 * window[x] * window[y];
    fft.Forward2d(square, scratch);
}

// The coherence of the structure tensor that the cosines of the first-order
// peaks (those on the ring of the main one) give together, their phases
// independent, and the doubled angle of its main axis: a cosine of amplitude
// a and frequency (fx, fy) adds a^2 times (sx^2, sy^2, sx sy) to (xx, yy,
// xy), sx = sin(2 pi fx) being what a central difference keeps of it.
double GradientCoherence(const std::vector<ScreenPeak>& peaks, double mainRadius, double& angle)
{
    double xx = 0, yy = 0, xy = 0;
    for (const ScreenPeak& peak : peaks) {
        if (!OnRing(peak, mainRadius))
            continue;
        const double sx = std::sin(2 * std::numbers::pi * peak.fx), sy = std::sin(2 * std::numbers::pi * peak.fy);
        const double power = peak.amplitude * peak.amplitude;
        xx += power * sx * sx;
        yy += power * sy * sy;
        xy += power * sx * sy;
    }
    const double total = xx + yy;
    angle = std::atan2(2 * xy, xx - yy);
    return total > 0 ? std::sqrt((xx - yy) * (xx - yy) + 4 * xy * xy) / total : 0;
}

}  // namespace

void ScreenMeasure::Begin(int size)
{
    if (size < 2 || (size & (size - 1)) != 0 || (size_ != 0 && size != size_))
        throw std::invalid_argument("ScreenMeasure: tiles must be one power-of-two size");
    if (size_ == 0) {
        size_ = size;
        power_.assign(static_cast<std::size_t>(size) * size, 0.0);
    }
}

void ScreenMeasure::AddTile(const std::uint16_t* luma, int size, std::ptrdiff_t stride)
{
    Begin(size);
    std::vector<std::complex<double>> square, scratch;
    TransformTile(luma, size, stride, Fft(static_cast<std::size_t>(size)), HannWindow(size), square, scratch);
    for (std::size_t i = 0; i < square.size(); ++i)
        power_[i] += std::norm(square[i]);
    ++tiles_;
}

void ScreenMeasure::AddTiles(const std::uint16_t* tiles, int count, int size)
{
    Begin(size);
    const std::size_t area = static_cast<std::size_t>(size) * size;
    const Fft fft(static_cast<std::size_t>(size));
    const std::vector<double> window = HannWindow(size);
    // Two tiles at a time, the second on a thread of its own, each in
    // buffers kept from pair to pair; their powers are added in tile order,
    // so the sums are those of the tiles added in turn.
    std::vector<std::complex<double>> squares[2], scratch[2];
    const auto transform = [&](int t) {
        TransformTile(tiles + area * t, size, size, fft, window, squares[t % 2], scratch[t % 2]);
    };
    for (int t = 0; t < count; t += 2) {
        const bool pair = t + 1 < count;
        std::thread other;
        if (pair) {
            try {
                other = std::thread(transform, t + 1);
            } catch (const std::system_error&) {
                // No thread to be had: this one does both.
            }
        }
        transform(t);
        if (other.joinable())
            other.join();
        else if (pair)
            transform(t + 1);
        for (int k = 0; k < (pair ? 2 : 1); ++k) {
            for (std::size_t i = 0; i < area; ++i)
                power_[i] += std::norm(squares[k][i]);
            ++tiles_;
        }
    }
}

ScreenEstimate ScreenMeasure::Estimate() const
{
    ScreenEstimate estimate;
    if (tiles_ == 0)
        return estimate;
    const int n = size_;
    const auto power = [&](int u, int v) { return power_[((v + n) % n) * n + (u + n) % n] / tiles_; };

    // The median power of each ring of whole radius, over the half plane.
    const int rings = static_cast<int>(std::ceil(n / std::numbers::sqrt2)) + 2;
    std::vector<std::vector<double>> ringValues(rings);
    for (int v = 0; v <= n / 2 - 1; ++v)
        for (int u = -n / 2; u < n / 2; ++u) {
            if (v == 0 && u <= 0)
                continue;
            ringValues[static_cast<int>(std::lround(std::hypot(u, v)))].push_back(power(u, v));
        }
    std::vector<double> background(rings, 0.0);
    for (int r = 0; r < rings; ++r) {
        auto& values = ringValues[r];
        if (values.empty())
            continue;
        std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
        background[r] = values[values.size() / 2];
    }

    // Local maxima far enough from the centre that stand out of their ring.
    const int minRadius = std::max(3, n / 32);
    const double n4 = std::pow(static_cast<double>(n), 4);
    // A peak's amplitude in 8-bit levels from the power of its 3 x 3 bins
    // (tiles windowed, their transforms unscaled).
    const auto amplitudeOf = [&](double energy) { return 16.0 / 3.0 * std::sqrt(energy / n4); };
    estimate.detail =
        amplitudeOf(9 * background[std::min(rings - 1, static_cast<int>(std::lround(DetailFrequency * n)))]);
    std::vector<ScreenPeak> peaks, faint;  // those strong enough to be a screen; every one
    for (int v = 0; v <= n / 2 - 1; ++v)
        for (int u = -n / 2; u < n / 2; ++u) {
            if (v == 0 && u <= 0)
                continue;
            const int ring = static_cast<int>(std::lround(std::hypot(u, v)));
            if (ring < minRadius || background[ring] <= 0)
                continue;
            const double p = power(u, v);
            const double prominence = p / background[ring];
            if (prominence < FaintProminence)
                continue;
            double energy = 0;
            bool highest = true;
            for (int dv = -1; dv <= 1; ++dv)
                for (int du = -1; du <= 1; ++du) {
                    const double q = power(u + du, v + dv);
                    energy += q;
                    // Ties go to the first in scan order.
                    if (q > p || (q == p && (dv < 0 || (dv == 0 && du < 0))))
                        highest = false;
                }
            if (!highest)
                continue;
            const double amplitude = amplitudeOf(energy);
            // Sub-bin position from a parabola through the log powers.
            const auto offset = [](double before, double at, double after) {
                const double a = std::log(before), b = std::log(at), c = std::log(after);
                const double curve = a - 2 * b + c;
                return curve < 0 ? std::clamp(0.5 * (a - c) / curve, -0.5, 0.5) : 0.0;
            };
            const double du = offset(power(u - 1, v), p, power(u + 1, v));
            const double dv = offset(power(u, v - 1), p, power(u, v + 1));
            const ScreenPeak peak{(u + du) / n, (v + dv) / n, amplitude, prominence};
            faint.push_back(peak);
            if (prominence >= MinProminence &&
                (amplitude >= MinAmplitude || (amplitude >= WeakAmplitude && prominence >= WeakProminence)))
                peaks.push_back(peak);
        }
    // A screen's dots lie on a square grid, so each of its peaks has a
    // partner of the same frequency a quarter turn away, and the dots being
    // dots rather than lines, a peak at the sum or the difference of the two
    // as well (folded back into the scan's band). The picture's own periodic
    // content (lines of text, a step wedge, rulings) seldom has both.
    // The strongest faint peak near (fx, fy), or none.
    const auto strongestNear = [&](double fx, double fy) -> const ScreenPeak* {
        // Folded into -0.5..0.5; the half plane holds each peak once, so
        // look for it and its mirror image.
        fx -= std::round(fx);
        fy -= std::round(fy);
        const double reach = HarmonicReach / n;
        const ScreenPeak* strongest = nullptr;
        for (const ScreenPeak& q : faint)
            if (((std::abs(q.fx - fx) <= reach && std::abs(q.fy - fy) <= reach) ||
                 (std::abs(q.fx + fx) <= reach && std::abs(q.fy + fy) <= reach)) &&
                (!strongest || q.amplitude > strongest->amplitude))
                strongest = &q;
        return strongest;
    };
    const auto peakNear = [&](double fx, double fy) { return strongestNear(fx, fy) != nullptr; };
    const auto quarterTurn = [](const ScreenPeak& a, const ScreenPeak& b) {
        const double ra = std::hypot(a.fx, a.fy), rb = std::hypot(b.fx, b.fy);
        const double cosine = (a.fx * b.fx + a.fy * b.fy) / (ra * rb);
        return std::abs(ra - rb) <= RingTolerance * std::max(ra, rb) && std::abs(cosine) <= PerpendicularCosine;
    };
    std::vector<ScreenPeak> paired;
    for (const ScreenPeak& a : peaks) {
        const bool onGrid = std::any_of(peaks.begin(), peaks.end(), [&](const ScreenPeak& b) {
            return quarterTurn(a, b) && (peakNear(a.fx + b.fx, a.fy + b.fy) || peakNear(a.fx - b.fx, a.fy - b.fy));
        });
        if (onGrid)
            paired.push_back(a);
    }
    peaks = std::move(paired);
    if (peaks.empty())
        return estimate;
    std::stable_sort(peaks.begin(), peaks.end(),
                     [](const ScreenPeak& a, const ScreenPeak& b) { return a.amplitude > b.amplitude; });
    // The strongest peak's ring is the screen's, unless another ring's peaks
    // add up to more than RingTakeover times as much: the inks' screens share
    // a ring, up to eight peaks on it, where a grid of rules in the line art,
    // whose own peaks pass the grid test too, has two, each of them maybe
    // stronger than any one of the screen's (a 175 lpi screen at 400 dpi:
    // 58 levels on its ring against 17 on the grid's). A screen just under
    // the Nyquist frequency beats with the pixels into a pattern about as
    // strong (133 lpi at 300 dpi: 8.4 against 6.5), which is what the
    // filter removes best there.
    const auto ringSum = [&](double radius) {
        double sum = 0;
        for (const ScreenPeak& q : peaks)
            if (OnRing(q, radius))
                sum += q.amplitude;
        return sum;
    };
    double ringRadius = std::hypot(peaks.front().fx, peaks.front().fy), mostSum = RingTakeover * ringSum(ringRadius);
    for (const ScreenPeak& p : peaks)
        if (const double sum = ringSum(std::hypot(p.fx, p.fy)); sum > mostSum) {
            mostSum = sum;
            ringRadius = std::hypot(p.fx, p.fy);
        }
    // Sorted by amplitude: the first on the ring is its strongest.
    const auto strongest =
        std::find_if(peaks.begin(), peaks.end(), [&](const ScreenPeak& p) { return OnRing(p, ringRadius); });
    std::rotate(peaks.begin(), strongest, strongest + 1);

    const ScreenPeak& main = peaks.front();
    const double mainRadius = std::hypot(main.fx, main.fy);
    double radiusSum = 0, weightSum = 0, longest = 1 / mainRadius;
    struct AngleGroup {
        double sum, weight, strongest;
    };
    std::vector<AngleGroup> groups;
    for (const ScreenPeak& peak : peaks) {
        const double radius = std::hypot(peak.fx, peak.fy);
        if (peak.amplitude >= FilterShare * main.amplitude)
            longest = std::max(longest, 1 / radius);
        if (!OnRing(peak, mainRadius) || peak.amplitude < AngleShare * main.amplitude)
            continue;
        radiusSum += radius * peak.amplitude;
        weightSum += peak.amplitude;
        // Counter-clockwise as seen, with y running down.
        const double angle = FoldAngle(std::atan2(-peak.fy, peak.fx) * 180 / std::numbers::pi);
        auto group = std::find_if(groups.begin(), groups.end(), [&](const AngleGroup& g) {
            const double d = std::abs(angle - g.sum / g.weight);
            return std::min(d, 90 - d) <= AngleMerge;
        });
        if (group == groups.end()) {
            groups.push_back({angle * peak.amplitude, peak.amplitude, peak.amplitude});
            continue;
        }
        // Keep the mean continuous across the fold at 0 / 90 degrees.
        const double mean = group->sum / group->weight;
        const double near = angle - mean > 45 ? angle - 90 : (mean - angle > 45 ? angle + 90 : angle);
        group->sum += near * peak.amplitude;
        group->weight += peak.amplitude;
        group->strongest = std::max(group->strongest, peak.amplitude);
    }
    estimate.found = true;
    estimate.period = weightSum / radiusSum;
    estimate.strength = main.amplitude;
    // Of the second-order peaks, the one strongest as printed, before the
    // scan's pixels averaged it.
    double strongestPrinted = 0;
    for (const ScreenPeak& partner : peaks) {
        if (!quarterTurn(main, partner))
            continue;
        for (const int sign : {1, -1}) {
            const double fx = main.fx + sign * partner.fx, fy = main.fy + sign * partner.fy;
            const ScreenPeak* q = strongestNear(fx, fy);
            if (!q)
                continue;
            const ScreenPeak found{fx, fy, q->amplitude, q->prominence};
            if (PrintedAmplitude(found) > strongestPrinted) {
                strongestPrinted = PrintedAmplitude(found);
                estimate.secondOrder = found;
            }
        }
    }
    // The rosette, from the first-order peaks on the main ring.
    for (const ScreenPeak& a : peaks)
        for (const ScreenPeak& b : peaks) {
            if (&b <= &a || !OnRing(a, mainRadius) || !OnRing(b, mainRadius) ||
                std::min(a.amplitude, b.amplitude) < AngleShare * main.amplitude)
                continue;
            for (const int sign : {1, -1}) {
                const double fx = a.fx - sign * b.fx, fy = a.fy - sign * b.fy;
                const double periods = mainRadius / std::hypot(fx, fy);
                if (periods < RosettePeriodsLow || periods > RosettePeriodsHigh)
                    continue;
                const ScreenPeak* q = strongestNear(fx, fy);
                if (q && q->prominence > estimate.rosette.prominence)
                    estimate.rosette = ScreenPeak{fx, fy, q->amplitude, q->prominence};
            }
        }
    estimate.coherence = GradientCoherence(peaks, mainRadius, estimate.coherenceAngle);
    estimate.filterPeriod = longest;
    for (const AngleGroup& g : groups)
        estimate.angles.push_back(FoldAngle(g.sum / g.weight));
    std::sort(estimate.angles.begin(), estimate.angles.end());
    estimate.peaks = std::move(peaks);
    return estimate;
}

namespace {

template <typename Sample>
void Luma(const Sample* row, int width, int channels, std::uint16_t* luma)
{
    // Weights in 1/65536 that add up to 65536; 8-bit samples are first
    // widened to 16 bits (x 257).
    constexpr std::uint32_t Blue = 7471, Green = 38470, Red = 19595;
    constexpr std::uint32_t Scale = sizeof(Sample) == 1 ? 257 : 1;
    for (int x = 0; x < width; ++x) {
        if (channels == 1) {
            luma[x] = static_cast<std::uint16_t>(row[x] * Scale);
            continue;
        }
        const Sample* p = row + 3 * static_cast<std::ptrdiff_t>(x);
        const std::uint64_t sum = (Blue * p[0] + Green * p[1] + Red * p[2]) * std::uint64_t{Scale};
        luma[x] = static_cast<std::uint16_t>((sum + 32768) >> 16);
    }
}

}  // namespace

void LumaRow(const std::uint8_t* row, int width, int channels, std::uint16_t* luma)
{
    Luma(row, width, channels, luma);
}

void LumaRow(const std::uint16_t* row, int width, int channels, std::uint16_t* luma)
{
    Luma(row, width, channels, luma);
}

ScreenSampler::ScreenSampler(int width, int height, int channels, bool bottomUp)
    : width_(width), height_(height), channels_(channels), bottomUp_(bottomUp),
      plan_(ScreenMeasure::TilePlan(width, height))
{
    if (!plan_.empty())
        tiles_.assign(plan_.size() * plan_.front().size * plan_.front().size, 0);
}

bool ScreenSampler::WantsRow(int y) const
{
    const int top = bottomUp_ ? height_ - 1 - y : y;
    return std::any_of(plan_.begin(), plan_.end(),
                       [top](const TileRect& t) { return top >= t.top && top < t.top + t.size; });
}

int ScreenSampler::NextWantedRow(int y) const
{
    // Tiles span rows [top, top + size) counted from the picture's top.
    int next = height_;
    for (const TileRect& t : plan_) {
        const int first = bottomUp_ ? height_ - (t.top + t.size) : t.top;
        const int end = first + t.size;
        if (y < end)
            next = std::min(next, std::max(y, first));
    }
    return next;
}

template <typename Sample>
void ScreenSampler::Put(int y, const Sample* row)
{
    // Only the pixels inside the tiles are turned into luminance, straight
    // into their tile.
    const int top = bottomUp_ ? height_ - 1 - y : y;
    for (std::size_t i = 0; i < plan_.size(); ++i) {
        const TileRect& t = plan_[i];
        if (top < t.top || top >= t.top + t.size)
            continue;
        const std::size_t side = static_cast<std::size_t>(t.size);
        LumaRow(row + static_cast<std::ptrdiff_t>(t.left) * channels_, t.size, channels_,
                tiles_.data() + (i * side + (top - t.top)) * side);
    }
}

void ScreenSampler::PutRow(int y, const std::uint8_t* row)
{
    Put(y, row);
}

void ScreenSampler::PutRow(int y, const std::uint16_t* row)
{
    Put(y, row);
}

ScreenEstimate ScreenSampler::Estimate() const
{
    ScreenMeasure measure;
    if (!plan_.empty())
        measure.AddTiles(tiles_.data(), static_cast<int>(plan_.size()), plan_.front().size);
    return measure.Estimate();
}
