// The measured descreen's row loops as plain C++, for the portable level and
// for whatever a vector level does not write with intrinsics. Each file that
// includes this gets its own copy (internal linkage), compiled with that
// file's instruction set, so no copy can stand in for another.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "filter/MeasuredRows.h"

namespace {
namespace loops {

using measured::Index;
using u8 = std::uint8_t;
using u16 = std::uint16_t;
using i16 = std::int16_t;
using i32 = std::int32_t;
using u32 = std::uint32_t;

// Prefix sums of each channel (one chain per channel, in registers), then
// the windows' means as differences of two of them, a loop that vectorises.
inline void BoxAlong(const u16* __restrict in, Index count, int window, int step, float reciprocal,
                     u32* __restrict prefix, u16* __restrict out)
{
    // The last window starts at sample count - 1 and reaches window - 1 pixels further, so `in`
    // must hold that many samples past count. With count 6, window 3 and step 1 the total is 8.
    const Index total = count + static_cast<Index>(window - 1) * step;
    // The first entries stand for the empty sum of each channel, so prefix[k] is the sum of the
    // samples before k in k's own channel; prefix needs total + step entries.
    std::fill_n(prefix, step, 0u);
    if (step == 1) {
        u32 sum = 0;
        for (Index k = 0; k < total; ++k)
            prefix[k + 1] = sum += in[k];
    } else {
        // A step other than 1 is taken as three interleaved channels. The loop takes whole pixels,
        // so the total has to be a multiple of three.
        u32 sums[3] = {};
        for (Index k = 0; k < total; k += 3)
            for (int c = 0; c < 3; ++c)
                prefix[k + 3 + c] = sums[c] += in[k + c];
    }
    const Index span = static_cast<Index>(window) * step;
    // The running sums may wrap past 32 bits; the unsigned difference is still exact as long as
    // one window's sum fits an i32. For samples 1, 2, 3, 4 and a window of 3 the prefixes are 0,
    // 1, 3, 6, 10, which gives sums of 6 - 0 = 6 and 10 - 1 = 9.
    for (Index k = 0; k < count; ++k)
        out[k] = measured::BoxMean(static_cast<i32>(prefix[k + span] - prefix[k]), reciprocal);
}

// Writes count + 1 entries, so that a window starting at x sums to prefix[x + window] - prefix[x].
// Negative column sums come in as their value modulo 2^32 and survive: 5 and -3 give prefixes 0,
// 5, 2, and 2 - 5 read as an i32 is -3 again.
inline void PrefixSums32(const u32* __restrict in, Index count, u32* __restrict prefix)
{
    u32 sum = 0;
    prefix[0] = 0;
    for (Index k = 0; k < count; ++k)
        prefix[k + 1] = sum += in[k];
}

// On entry the sums must hold the window's rows but the newest one. Adding `enter` completes the
// window for the mean, and taking out `leave`, its oldest row, readies the sums for the next call.
// With a window of 3 over rows of 10, 20, 30, the sum goes from 30 to 60 for the mean, then to 50.
inline void BoxDown(i32* __restrict sums, const u16* __restrict enter, const u16* __restrict leave, float reciprocal,
                    u16* __restrict out, Index count)
{
    for (Index k = 0; k < count; ++k) {
        const i32 s = sums[k] + enter[k];
        out[k] = measured::BoxMean(s, reciprocal);
        sums[k] = s - leave[k];
    }
}

// The level's step of a box down the columns, box by box.
template <auto boxDown>
inline void BoxesDown(i32* const* sums, const u16* enter, const u16* const* leave, const float* reciprocals,
                      u16* const* out, Index count)
{
    for (int b = 0; b < 3; ++b) {
        boxDown(sums[b], enter, leave[b], reciprocals[b], out[b], count);
        enter = out[b];
    }
}

// Takes in the first window - 1 rows, before BoxDown can give a mean. It only adds, so the sums
// have to be cleared before each strip.
inline void AddRow(i32* __restrict sums, const u16* __restrict row, Index count)
{
    for (Index k = 0; k < count; ++k)
        sums[k] += row[k];
}

// The end pixels are repeated channel by channel, so that a box past the edge still averages like
// with like. With width 4, 3 channels and reach 2, samples 0 to 5 repeat the first pixel, 6 to 17
// are the row and 18 to 23 repeat the last one; out needs (width + 2 * reach) * channels samples.
template <typename Sample>
inline void WidenPadded(const Sample* __restrict row, Index width, int channels, Index reach, u16* __restrict out)
{
    const Index stride = width * channels;
    for (Index k = 0; k < reach; ++k)
        for (int c = 0; c < channels; ++c) {
            out[k * channels + c] = measured::Widen(row[c]);
            out[(reach + width + k) * channels + c] = measured::Widen(row[stride - channels + c]);
        }
    u16* __restrict inside = out + reach * channels;
    for (Index k = 0; k < stride; ++k)
        inside[k] = measured::Widen(row[k]);
}

// The row widened and padded, then the level's box along it.
template <auto boxAlong>
inline void BoxAlongWidened(const u8* row, Index width, int channels, Index reach, int window, float reciprocal,
                            u16* padded, u32* scratch, u16* out)
{
    WidenPadded(row, width, channels, reach, padded);
    const Index count = (width + 2 * reach - (window - 1)) * channels;
    boxAlong(padded, count, window, channels, reciprocal, scratch, out);
}

// Fills luma[0, width) only. The caller has to set the pixel on either side before TensorStep
// reads the row, as its gradients reach one pixel past both ends.
template <typename Sample>
inline void Luma(const Sample* __restrict row, Index width, int channels, i16* __restrict luma)
{
    if (channels == 1) {
        for (Index x = 0; x < width; ++x)
            luma[x] = static_cast<i16>(measured::Widen(row[x]) >> 8);
        return;
    }
    for (Index x = 0; x < width; ++x)
        luma[x] = measured::Luma(measured::Widen(row[3 * x]), measured::Widen(row[3 * x + 1]),
                                 measured::Widen(row[3 * x + 2]));
}

// `rows` are the luminance rows above, at and below the gradient row that enters the window, `old`
// the same three around the row that leaves it, or null while the window still fills. The leaving
// products are formed again from luminance instead of being stored, so those older rows must still
// be unchanged; being integers, they cancel exactly and no error builds up.
inline void TensorStep(const i16* const* rows, const i16* const* old, u32* __restrict xx, u32* __restrict yy,
                       u32* __restrict xy, Index width)
{
    const i16* __restrict above = rows[0];
    const i16* __restrict mid = rows[1];
    const i16* __restrict below = rows[2];
    if (old == nullptr) {
        for (Index x = 0; x < width; ++x) {
            const int gx = mid[x + 1] - mid[x - 1], gy = below[x] - above[x];
            xx[x] += static_cast<u32>(gx * gx);
            yy[x] += static_cast<u32>(gy * gy);
            // The mixed product may be negative and is added modulo 2^32: gx = -3 and gy = 2 add
            // 2^32 - 6, which reads as -6 once a window's sum is cast back to i32.
            xy[x] += static_cast<u32>(gx * gy);
        }
        return;
    }
    const i16* __restrict oldAbove = old[0];
    const i16* __restrict oldMid = old[1];
    const i16* __restrict oldBelow = old[2];
    // Entering and leaving products go in with one addition. Their difference may be negative, yet
    // the wrapped sum comes out right: 40 with gx = 3 and ox = 5 becomes 40 + 9 - 25 = 24.
    for (Index x = 0; x < width; ++x) {
        const int gx = mid[x + 1] - mid[x - 1], gy = below[x] - above[x];
        const int ox = oldMid[x + 1] - oldMid[x - 1], oy = oldBelow[x] - oldAbove[x];
        xx[x] += static_cast<u32>(gx * gx - ox * ox);
        yy[x] += static_cast<u32>(gy * gy - oy * oy);
        xy[x] += static_cast<u32>(gx * gy - ox * oy);
    }
}

// LineWeight with its division made for every lane (by 1 where the total is
// 0, whose weight is 0 whatever the quotient), so that it vectorises.
inline void LineWeights(const u32* __restrict xx, const u32* __restrict yy, const u32* __restrict xy, Index width,
                        Index window, const measured::LineTest& test, u16* __restrict line)
{
    const float plainLow2 = test.low2, plainScale = test.scale, screenLow2 = test.screenLow2,
                screenScale = test.screenScale;
    for (Index x = 0; x < width; ++x) {
        // The cast to i32 comes before the one to float: it gives the mixed sum its sign back,
        // where a direct cast would turn a small negative sum into nearly 2^32.
        const float a = static_cast<float>(static_cast<i32>(xx[x + window] - xx[x]));
        const float b = static_cast<float>(static_cast<i32>(yy[x + window] - yy[x]));
        const float c = static_cast<float>(static_cast<i32>(xy[x + window] - xy[x]));
        const float difference = a - b;
        const float spread = measured::Spread(difference, c);
        const float total = (a + b) * (a + b);
        const bool screenWay = measured::AlongScreen(difference, c, spread, test);
        // Both pairs of limits are at hand and one is picked per pixel, so windows along the
        // screen can be held to other limits than the rest without a branch in the loop.
        const float low2 = screenWay ? screenLow2 : plainLow2;
        const float scale = screenWay ? screenScale : plainScale;
        // The weight grows linearly from 0, where the spread is low2 times the squared total, up
        // to 256. With low2 = 0.25 and scale = 512, a spread of half the squared total gives (0.5
        // - 0.25) * 512 = 128.
        const float above = spread - low2 * total;
        const float ratio = above / (total > 0 ? total : 1.0f) * scale;
        const float clamped = ratio < 0.0f ? 0.0f : ratio > 256.0f ? 256.0f : ratio;
        // The clamped ratio is never negative, so adding a half and cutting off the fraction
        // rounds to nearest.
        line[x] = static_cast<u16>(static_cast<i32>((total > 0 ? clamped : 0.0f) + 0.5f));
    }
}

// way[x] = 1 where the window sums prefix[x + window] - prefix[x] point the
// screen's way (measured::AlongScreen), else 0.
inline void ScreenWays(const u32* __restrict xx, const u32* __restrict yy, const u32* __restrict xy, Index width,
                       Index window, const measured::LineTest& test, u8* __restrict way)
{
    // Reads the same window sums as LineWeights and makes the same choice, so the flags mark just
    // the windows that got the screen's limits there. A flag of 1 also makes RidgeWeights use the
    // first 256 entries of its table.
    for (Index x = 0; x < width; ++x) {
        const float a = static_cast<float>(static_cast<i32>(xx[x + window] - xx[x]));
        const float b = static_cast<float>(static_cast<i32>(yy[x + window] - yy[x]));
        const float c = static_cast<float>(static_cast<i32>(xy[x + window] - xy[x]));
        const float difference = a - b;
        way[x] = measured::AlongScreen(difference, c, measured::Spread(difference, c), test) ? 1 : 0;
    }
}

// Through prefix sums of the columns' sums from x - window / 2 on, whose
// differences window apart are the windows' sums.
template <typename Prefix, typename Weights>
inline void LineTests(const u32* xx, const u32* yy, const u32* xy, Index width, int window,
                      const measured::LineTest& test, u16* line, u8* way, u32* scratch, Prefix prefix, Weights weights)
{
    const Index h = window / 2, length = width + 2 * h;
    const Index pitch = length + 1 + measured::RowSlack;
    u32* sums[3] = {scratch, scratch + pitch, scratch + 2 * pitch};
    const u32* columns[3] = {xx - h, yy - h, xy - h};
    for (int t = 0; t < 3; ++t)
        prefix(columns[t], length, sums[t]);
    weights(sums[0], sums[1], sums[2], width, window, test, line);
    if (way != nullptr)
        ScreenWays(sums[0], sums[1], sums[2], width, window, test, way);
}

inline void LineTests(const u32* xx, const u32* yy, const u32* xy, Index width, int window,
                      const measured::LineTest& test, u16* line, u8* way, u32* scratch)
{
    LineTests(
        xx, yy, xy, width, window, test, line, way, scratch,
        [](const u32* in, Index count, u32* prefix) { PrefixSums32(in, count, prefix); },
        [](const u32* a, const u32* b, const u32* c, Index n, Index w, const measured::LineTest& t, u16* out) {
            LineWeights(a, b, c, n, w, t, out);
        });
}

// The edge contrast of samples [first, end) into contrast.
inline void EdgeContrasts(const u16* __restrict above, const u16* __restrict mid, const u16* __restrict below,
                          Index reach, Index first, Index end, u16* __restrict contrast)
{
    // `reach` counts samples, not pixels, so it must be a multiple of the channel count to compare
    // a channel with itself. The middle row is read reach samples before `first` and past `end`,
    // and therefore needs its end pixels repeated.
    for (Index k = first; k < end; ++k) {
        const int across = std::abs(mid[k + reach] - mid[k - reach]), along = std::abs(below[k] - above[k]);
        contrast[k] = static_cast<u16>(std::max(across, along));
    }
}

// The most of pixel x's samples.
template <int channels>
inline int LargestOfPixel(const u16* contrast, Index x)
{
    int largest = contrast[x * channels];
    for (int c = 1; c < channels; ++c)
        largest = std::max<int>(largest, contrast[x * channels + c]);
    return largest;
}

// The weights of pixels [first, width) from their samples' contrasts.
template <int channels>
inline void PixelEdgeWeights(const u16* __restrict contrast, Index first, Index width, const u16* __restrict table,
                             const u16* __restrict line, u16* __restrict weight)
{
    for (Index x = first; x < width; ++x) {
        // The shift turns a 16-bit contrast into an index from 0 to 255: 4660 >> 8 is 18. The
        // channel with the most contrast decides for the whole pixel.
        const int edge = table[LargestOfPixel<channels>(contrast, x) >> 8];
        // A null `line` means there is no line test; otherwise the stronger of edge and line wins,
        // so neither can lower the other.
        weight[x] = static_cast<u16>(line != nullptr ? std::max<int>(edge, line[x]) : edge);
    }
}

// The edge contrast per sample into contrast, then per pixel.
template <int channels>
inline void EdgeWeights(const u16* above, const u16* mid, const u16* below, Index reach, Index width, const u16* table,
                        const u16* line, u16* contrast, u16* weight)
{
    EdgeContrasts(above, mid, below, reach, 0, width * channels, contrast);
    PixelEdgeWeights<channels>(contrast, 0, width, table, line, weight);
}

// Picks the copy with the channel count fixed at compile time; a count other than 1 is treated as
// 3.
inline void EdgeWeights(const u16* above, const u16* mid, const u16* below, Index reach, Index width, int channels,
                        const u16* table, const u16* line, u16* contrast, u16* weight)
{
    if (channels == 1)
        EdgeWeights<1>(above, mid, below, reach, width, table, line, contrast, weight);
    else
        EdgeWeights<3>(above, mid, below, reach, width, table, line, contrast, weight);
}

template <int channels, typename Sample>
inline void Blend(const Sample* __restrict scan, const u16* __restrict low, const u16* __restrict weight, Index width,
                  Sample* __restrict out)
{
    // The channels of a pixel share one weight, so they are all mixed in the same proportion.
    for (Index x = 0; x < width; ++x)
        for (int c = 0; c < channels; ++c) {
            const Index k = x * channels + c;
            measured::Narrow(static_cast<u32>(measured::Blend(measured::Widen(scan[k]), low[k], weight[x])), out[k]);
        }
}

template <typename Sample>
inline void Blend(const Sample* scan, const u16* low, const u16* weight, Index width, int channels, Sample* out)
{
    if (channels == 1)
        Blend<1>(scan, low, weight, width, out);
    else
        Blend<3>(scan, low, weight, width, out);
}

// Each pixel's luminance where it is light (every sample at least level),
// else dark, into values.
template <typename Sample, typename Value>
inline void PaperValues(const Sample* __restrict row, Index width, int channels, u16 level, Value dark, int offset,
                        Value* __restrict values)
{
    if (channels == 1) {
        for (Index x = 0; x < width; ++x) {
            const u32 v = measured::Widen(row[x]);
            values[x] = v >= level ? static_cast<Value>(static_cast<int>(v >> 8) + offset) : dark;
        }
        return;
    }
    for (Index x = 0; x < width; ++x) {
        const u32 b = measured::Widen(row[3 * x]), g = measured::Widen(row[3 * x + 1]),
                  r = measured::Widen(row[3 * x + 2]);
        const u32 least = std::min(std::min(b, g), r);
        values[x] = least >= level ? static_cast<Value>(measured::Luma(b, g, r) + offset) : dark;
    }
}

template <typename Sample>
inline void PaperValues(const Sample* row, Index width, int channels, u16 level, i16* values)
{
    PaperValues(row, width, channels, level, measured::PaperDark, 0, values);
}

template <typename Sample>
inline void PaperBytes(const Sample* row, Index width, int channels, u16 level, int base, u8* values)
{
    PaperValues(row, width, channels, level, u8{0}, 1 - base, values);
}

template <typename Sample>
inline void LumaBytes(const Sample* row, Index width, int channels, u16 level, int base, i16* luma, u8* values)
{
    Luma(row, width, channels, luma);
    PaperBytes(row, width, channels, level, base, values);
}

template <typename Sample>
inline void LumaValues(const Sample* row, Index width, int channels, u16 level, i16* luma, i16* values)
{
    Luma(row, width, channels, luma);
    PaperValues(row, width, channels, level, values);
}

template <typename Value>
inline void MostLeastDown(const Value* const* rows, int count, Index width, Value* __restrict most,
                          Value* __restrict least)
{
    std::copy_n(rows[0], width, most);
    std::copy_n(rows[0], width, least);
    for (int k = 1; k < count; ++k) {
        const Value* __restrict row = rows[k];
        for (Index x = 0; x < width; ++x) {
            most[x] = std::max(most[x], row[x]);
            least[x] = std::min(least[x], row[x]);
        }
    }
}

// The flat pixels [first, end) of one word, as its bits from bit 0: light
// where the least is at least `light`.
template <typename Value>
inline measured::BitWord FlatBits(const Value* __restrict high, const Value* __restrict low, Index first, Index end,
                                  int light, int flatness)
{
    measured::BitWord bits = 0;
    for (Index x = first; x < end; ++x)
        bits |= static_cast<measured::BitWord>((low[x] >= light) & (high[x] - low[x] < flatness)) << (x - first);
    return bits;
}

template <typename Value>
inline void FlatAlong(const Value* most, const Value* least, Index width, int window, int light, int flatness,
                      Value* __restrict high, Value* __restrict low, measured::BitWord* __restrict flat)
{
    std::copy_n(most, width, high);
    std::copy_n(least, width, low);
    for (int k = 1; k < window; ++k) {
        const Value* __restrict mostFrom = most + k;
        const Value* __restrict leastFrom = least + k;
        for (Index x = 0; x < width; ++x) {
            high[x] = std::max(high[x], mostFrom[x]);
            low[x] = std::min(low[x], leastFrom[x]);
        }
    }
    for (Index w = 0; w < measured::BitWords(width); ++w)
        flat[w] = FlatBits(high, low, 64 * w, std::min(64 * w + 64, width), light, flatness);
}

inline void FlatAlong(const i16* most, const i16* least, Index width, int window, int flatness, i16* high, i16* low,
                      measured::BitWord* flat)
{
    FlatAlong(most, least, width, window, 0, flatness, high, low, flat);
}

inline void FlatAlongBytes(const u8* most, const u8* least, Index width, int window, int flatness, u8* high, u8* low,
                           measured::BitWord* flat)
{
    FlatAlong(most, least, width, window, 1, flatness, high, low, flat);
}

// Word w of a bit row moved up (to higher bits) or down by q words and b
// bits; what moves past either end of the row is dropped.
inline measured::BitWord MovedUp(const measured::BitWord* in, Index w, Index q, int b)
{
    if (w < q)
        return 0;
    const measured::BitWord carried = b != 0 && w > q ? in[w - q - 1] >> (64 - b) : 0;
    return (in[w - q] << b) | carried;
}

inline measured::BitWord MovedDown(const measured::BitWord* in, Index words, Index w, Index q, int b)
{
    if (w + q >= words)
        return 0;
    const measured::BitWord carried = b != 0 && w + q + 1 < words ? in[w + q + 1] << (64 - b) : 0;
    return (in[w + q] >> b) | carried;
}

// out = in, moved s bits up and down as well.
inline void SpreadBy(const measured::BitWord* in, Index words, int s, measured::BitWord* out)
{
    const Index q = s / 64;
    const int b = s % 64;
    for (Index w = 0; w < words; ++w)
        out[w] = in[w] | MovedUp(in, w, q, b) | MovedDown(in, words, w, q, b);
}

// Spreads of 1, 2, 4, ... and what remains add up to reach and every
// distance up to it, each step in one direction, so no bit needs to leave
// the row on its way; the bits it spreads past the row's end are dropped at
// the end.
inline void WithinReach(const measured::BitWord* const* rows, int count, Index width, int reach, measured::BitWord* out,
                        measured::BitWord* scratch)
{
    const Index words = measured::BitWords(width);
    std::copy_n(rows[0], words, out);
    for (int k = 1; k < count; ++k)
        for (Index w = 0; w < words; ++w)
            out[w] |= rows[k][w];
    measured::BitWord* from = out;
    measured::BitWord* to = scratch;
    for (int step = 1, left = reach; left > 0; step *= 2) {
        const int s = std::min(step, left);
        SpreadBy(from, words, s, to);
        std::swap(from, to);
        left -= s;
    }
    if (from != out)
        std::copy_n(from, words, out);
    if (width % 64 != 0)
        out[words - 1] &= (measured::BitWord{1} << (width % 64)) - 1;
}

// The larger of the edge contrast and the ridge (half of |2 m - l - r|,
// along the row and down the column) of samples [first, end) into contrast.
inline void RidgeContrasts(const u16* __restrict above, const u16* __restrict mid, const u16* __restrict below,
                           Index reach, Index first, Index end, u16* __restrict contrast)
{
    // The ridge finds thin lines that the edge contrast misses, where both neighbours are alike:
    // with 40000 between two samples of 30000 the edge is 0, but the ridge is (80000 - 60000) / 2
    // = 10000. Halving keeps the result within 16 bits, as the doubled difference is at most
    // 131070.
    for (Index k = first; k < end; ++k) {
        const int left = mid[k - reach], right = mid[k + reach], up = above[k], down = below[k];
        const int twice = 2 * mid[k];
        const int across = std::max(std::abs(right - left), std::abs(down - up));
        const int ridge = std::max(std::abs(twice - left - right), std::abs(twice - up - down)) >> 1;
        contrast[k] = static_cast<u16>(std::max(across, ridge));
    }
}

// For the pixels flagged in `only`, in blocks of pixels, skipping those
// with none flagged (most of a photo's): the ridge contrasts per sample
// first, a loop that vectorises; then apply(x, table[256 (flag - 1) +
// (largest >> 8)]) per flagged pixel: a flag picks one of the table's
// 256-entry parts.
template <int channels, typename Apply>
inline void RidgeWeights(const u16* above, const u16* mid, const u16* below, Index reach, Index width,
                         const u16* __restrict table, const u8* __restrict only, u16* contrast, Apply apply)
{
    constexpr Index Block = 64;
    for (Index first = 0; first < width; first += Block) {
        const Index end = std::min(first + Block, width);
        // A skipped block leaves its part of `contrast` as it was, so the buffer is scratch and
        // must not be read as a full row of contrasts afterwards.
        if (std::all_of(only + first, only + end, [](u8 flag) { return flag == 0; }))
            continue;
        RidgeContrasts(above, mid, below, reach, first * channels, end * channels, contrast);
        for (Index x = first; x < end; ++x) {
            // Unflagged pixels have to be passed over, since a flag of 0 would index before the
            // table. A flag of 2 with a largest contrast of 12288 reads entry 256 + 48 = 304, so
            // the table needs 256 entries for each flag value in use.
            if (only[x])
                apply(x, table[256 * (only[x] - 1) + (LargestOfPixel<channels>(contrast, x) >> 8)]);
        }
    }
}

// The same for a pixel of one or of three channels.
template <typename Apply>
inline void RidgeWeights(const u16* above, const u16* mid, const u16* below, Index reach, Index width, int channels,
                         const u16* table, const u8* only, u16* contrast, Apply apply)
{
    if (channels == 1)
        RidgeWeights<1>(above, mid, below, reach, width, table, only, contrast, apply);
    else
        RidgeWeights<3>(above, mid, below, reach, width, table, only, contrast, apply);
}

// For each word of pixels with a flag near paper or within the far reach
// (a photo's pixels mostly have none), the ridge contrasts per sample, a loop
// that vectorises, then the weights of the flagged pixels.
template <int channels>
inline void PaperWeights(const u16* above, const u16* mid, const u16* below, Index reach, Index width,
                         const u16* __restrict table, const measured::BitWord* __restrict near,
                         const measured::BitWord* __restrict far, u16* contrast, u16* __restrict weight)
{
    for (Index w = 0; w < measured::BitWords(width); ++w) {
        const measured::BitWord any = near[w] | far[w];
        if (any == 0)
            continue;
        const Index first = 64 * w, end = std::min(first + 64, width);
        RidgeContrasts(above, mid, below, reach, first * channels, end * channels, contrast);
        for (Index x = first; x < end; ++x) {
            const int bit = static_cast<int>(x - first);
            if (((any >> bit) & 1) == 0)
                continue;
            const int part = ((near[w] >> bit) & 1) != 0 ? 0 : 256;
            weight[x] = std::max(weight[x], table[part + (LargestOfPixel<channels>(contrast, x) >> 8)]);
        }
    }
}

inline void PaperWeights(const u16* above, const u16* mid, const u16* below, Index reach, Index width, int channels,
                         const u16* table, const measured::BitWord* near, const measured::BitWord* far, u16* contrast,
                         u16* weight)
{
    if (channels == 1)
        PaperWeights<1>(above, mid, below, reach, width, table, near, far, contrast, weight);
    else
        PaperWeights<3>(above, mid, below, reach, width, table, near, far, contrast, weight);
}

template <typename Sample>
inline void WeighBlend(const u16* above, const u16* mid, const u16* below, Index reach, Index width, int channels,
                       const u16* table, const u16* line, const u16* paperTable, const measured::BitWord* near,
                       const measured::BitWord* far, const Sample* scan, u16* contrast, u16* weight, Sample* out)
{
    EdgeWeights(above, mid, below, reach, width, channels, table, line, contrast, weight);
    if (near != nullptr)
        PaperWeights(above, mid, below, reach, width, channels, paperTable, near, far, contrast, weight);
    Blend(scan, mid, weight, width, channels, out);
}

// Windows that point the screen's way count as lines only as far as the
// low-pass shows a ridge or an edge there: line[x] = min(line[x],
// table[largest >> 8]) where way[x].
inline void GateLines(const u16* above, const u16* mid, const u16* below, Index reach, Index width, int channels,
                      const u16* table, const u8* way, u16* contrast, u16* __restrict line)
{
    // Only lowers line weights, so it must come after LineWeights has written the row and before
    // EdgeWeights merges it into the pixel weights, where the gate could no longer take effect.
    RidgeWeights(above, mid, below, reach, width, channels, table, way, contrast,
                 [line](Index x, u16 w) { line[x] = std::min(line[x], w); });
}

}  // namespace loops
}  // namespace
