// The measured descreen's row loops with AVX2: running sums of one chain
// scanned in registers, 8 lanes at a time; the line weights (without the
// division where no window reaches the range), the edge weights and the
// blend (without its arithmetic where the pixels take all of the scan or
// none) 8 pixels at a time, a colour pixel's three samples
// gathered from three registers by fixed permutes (the compiler leaves
// those loops scalar, for the stride of three); the other loops are the
// plain ones, which the compiler vectorises for this level. Integer lanes
// and the same single float operations as the plain loops, so the same
// values. A last block shorter than 8 reads into the row's slack (RowSlack)
// and stores through a small buffer, or, where a row has no slack, is left
// to the plain loop.
#include <immintrin.h>

#include <cstring>

#include "filter/MeasuredRowLoops.h"
#include "filter/MeasuredRows.h"

namespace {
namespace wide {

using loops::i32;
using loops::u16;
using loops::u32;
using loops::u8;
using measured::Index;

constexpr Index Lanes = 8;

inline __m256i Indices(const std::int32_t (&lanes)[Lanes])
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lanes));
}

// x with its lanes moved up by n, zeros below.
template <int n>
inline __m256i ShiftUp(__m256i x)
{
    static constexpr std::int32_t from[Lanes] = {(0 - n) & 7, (1 - n) & 7, (2 - n) & 7, (3 - n) & 7,
                                                 (4 - n) & 7, (5 - n) & 7, (6 - n) & 7, (7 - n) & 7};
    const __m256i moved = _mm256_permutevar8x32_epi32(x, Indices(from));
    return _mm256_blend_epi32(moved, _mm256_setzero_si256(), (1 << n) - 1);
}

// Running sums of one chain: within each block of 8 lanes in the register,
// then the total so far added, a broadcast that is the only thing carried
// from block to block, by one addition. next(k) gives the values to add up
// at k; put(k, sums, valid) takes the sums of lanes 0..valid-1.
template <typename Next, typename Put>
inline void RunningSums(Index count, std::int32_t start, Next next, Put put)
{
    const __m256i lastLane = _mm256_set1_epi32(Lanes - 1);
    __m256i total = _mm256_set1_epi32(start);
    for (Index k = 0; k < count; k += Lanes) {
        __m256i x = next(k);
        x = _mm256_add_epi32(x, ShiftUp<1>(x));
        x = _mm256_add_epi32(x, ShiftUp<2>(x));
        x = _mm256_add_epi32(x, ShiftUp<4>(x));
        put(k, _mm256_add_epi32(x, total), count - k);
        total = _mm256_add_epi32(total, _mm256_permutevar8x32_epi32(x, lastLane));
    }
}

inline __m256i Load16(const u16* p)
{
    return _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// 8 lanes of 0..65535 as 16-bit samples, the first `valid` of them.
inline void Store16(u16* p, __m256i v, Index valid)
{
    const __m128i packed = _mm_packus_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    if (valid >= Lanes) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), packed);
        return;
    }
    u16 lanes[Lanes];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), packed);
    std::memcpy(p, lanes, static_cast<std::size_t>(valid) * sizeof(u16));
}

// A box along a grey row: the sums of what enters the window less what
// leaves it, from the sum of the first window's first window - 1 samples.
void BoxAlongGrey(const u16* in, Index count, int window, float reciprocal, u16* out)
{
    const Index reach = window - 1;
    std::int32_t start = 0;
    for (Index k = 0; k < reach; ++k)
        start += in[k];
    const __m256 scale = _mm256_set1_ps(reciprocal), half = _mm256_set1_ps(0.5f);
    RunningSums(
        count, start,
        [&](Index k) {
            const __m256i enter = Load16(in + k + reach);
            // Nothing leaves before the first sample.
            const __m256i leave = k == 0 ? ShiftUp<1>(Load16(in)) : Load16(in + k - 1);
            return _mm256_sub_epi32(enter, leave);
        },
        [&](Index k, __m256i sums, Index valid) {
            const __m256 scaled = _mm256_mul_ps(_mm256_cvtepi32_ps(sums), scale);
            Store16(out + k, _mm256_cvttps_epi32(_mm256_add_ps(scaled, half)), valid);
        });
}

// A box along a colour row of a few samples: each window's sum added up
// whole, 8 windows at a time, with nothing carried from one to the next.
void BoxAlongSummed(const u16* in, Index count, int window, int step, float reciprocal, u16* out)
{
    const __m256 scale = _mm256_set1_ps(reciprocal), half = _mm256_set1_ps(0.5f);
    for (Index k = 0; k < count; k += Lanes) {
        __m256i sums = Load16(in + k);
        for (int j = 1; j < window; ++j)
            sums = _mm256_add_epi32(sums, Load16(in + k + static_cast<Index>(j) * step));
        const __m256 scaled = _mm256_mul_ps(_mm256_cvtepi32_ps(sums), scale);
        Store16(out + k, _mm256_cvttps_epi32(_mm256_add_ps(scaled, half)), count - k);
    }
}

// Colour rows: three chains in 8 lanes take as long to scan in registers as
// their three scalar chains do, so a long box keeps those, with the means
// vectorised; a short one is quicker added up whole.
constexpr int LongestSummedBox = 11;

void BoxAlong(const u16* in, Index count, int window, int step, float reciprocal, u32* scratch, u16* out)
{
    if (step == 1)
        BoxAlongGrey(in, count, window, reciprocal, out);
    else if (window <= LongestSummedBox)
        BoxAlongSummed(in, count, window, step, reciprocal, out);
    else
        loops::BoxAlong(in, count, window, step, reciprocal, scratch, out);
}

void PrefixSums32(const u32* in, Index count, u32* prefix)
{
    prefix[0] = 0;
    RunningSums(
        count, 0, [in](Index k) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + k)); },
        [prefix](Index k, __m256i sums, Index valid) {
            if (valid >= Lanes) {
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(prefix + 1 + k), sums);
                return;
            }
            u32 lanes[Lanes];
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes), sums);
            std::memcpy(prefix + 1 + k, lanes, static_cast<std::size_t>(valid) * sizeof(u32));
        });
}

// measured::LineWeight lane by lane: the same operations in the same order;
// the division is made in every lane (by 1 where the total is 0, whose
// weight is 0), and the clamp is a maximum and a minimum, which give what
// std::clamp gives for every number (a -0 becomes +0, the same once 0.5 is
// added).
void LineWeights(const u32* xx, const u32* yy, const u32* xy, Index width, Index window, const measured::LineTest& test,
                 u16* line)
{
    const auto windowSum = [window](const u32* prefix, Index x) {
        const __m256i end = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(prefix + x + window));
        const __m256i begin = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(prefix + x));
        return _mm256_cvtepi32_ps(_mm256_sub_epi32(end, begin));
    };
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f), four = _mm256_set1_ps(4.0f);
    const __m256 top = _mm256_set1_ps(256.0f), half = _mm256_set1_ps(0.5f);
    const __m256 plainLow2 = _mm256_set1_ps(test.low2), plainScale = _mm256_set1_ps(test.scale);
    const __m256 screenLow2 = _mm256_set1_ps(test.screenLow2), screenScale = _mm256_set1_ps(test.screenScale);
    const __m256 cos2 = _mm256_set1_ps(test.cos2), sin2x2 = _mm256_set1_ps(test.sin2x2);
    const __m256 cone2 = _mm256_set1_ps(test.cone2);
    for (Index x = 0; x < width; x += Lanes) {
        const __m256 a = windowSum(xx, x), b = windowSum(yy, x), c = windowSum(xy, x);
        const __m256 difference = _mm256_sub_ps(a, b), sum = _mm256_add_ps(a, b);
        const __m256 spread =
            _mm256_add_ps(_mm256_mul_ps(difference, difference), _mm256_mul_ps(_mm256_mul_ps(four, c), c));
        const __m256 total = _mm256_mul_ps(sum, sum);
        const __m256 along = _mm256_add_ps(_mm256_mul_ps(difference, cos2), _mm256_mul_ps(c, sin2x2));
        const __m256 screenWay =
            _mm256_and_ps(_mm256_cmp_ps(along, zero, _CMP_GT_OQ),
                          _mm256_cmp_ps(_mm256_mul_ps(along, along), _mm256_mul_ps(cone2, spread), _CMP_GE_OQ));
        const __m256 low2 = _mm256_blendv_ps(plainLow2, screenLow2, screenWay);
        const __m256 scale = _mm256_blendv_ps(plainScale, screenScale, screenWay);
        const __m256 above = _mm256_sub_ps(spread, _mm256_mul_ps(low2, total));
        const __m256 positive = _mm256_cmp_ps(total, zero, _CMP_GT_OQ);
        // No window's coherence reaches the range: all 0, without the division.
        if (_mm256_movemask_ps(_mm256_and_ps(_mm256_cmp_ps(above, zero, _CMP_GT_OQ), positive)) == 0) {
            Store16(line + x, _mm256_setzero_si256(), width - x);
            continue;
        }
        const __m256 ratio = _mm256_mul_ps(_mm256_div_ps(above, _mm256_blendv_ps(one, total, positive)), scale);
        const __m256 w = _mm256_and_ps(_mm256_min_ps(_mm256_max_ps(ratio, zero), top), positive);
        Store16(line + x, _mm256_cvttps_epi32(_mm256_add_ps(w, half)), width - x);
    }
}

void LineTests(const u32* xx, const u32* yy, const u32* xy, Index width, int window, const measured::LineTest& test,
               u16* line, u8* way, u32* scratch)
{
    loops::LineTests(xx, yy, xy, width, window, test, line, way, scratch, PrefixSums32, LineWeights);
}

// The three channels of 8 colour pixels, whose 24 samples are held in
// order in three registers: channel c of pixel j is sample 3 j + c, lane
// (3 j + c) % 8 of register (3 j + c) / 8. Those lanes differ for each
// channel, so a channel is two blends and a permute.
inline __m256i Channel0(__m256i a, __m256i b, __m256i c)
{
    const __m256i lanes = _mm256_blend_epi32(_mm256_blend_epi32(a, b, 0x92), c, 0x24);
    return _mm256_permutevar8x32_epi32(lanes, _mm256_setr_epi32(0, 3, 6, 1, 4, 7, 2, 5));
}
inline __m256i Channel1(__m256i a, __m256i b, __m256i c)
{
    const __m256i lanes = _mm256_blend_epi32(_mm256_blend_epi32(a, b, 0x24), c, 0x49);
    return _mm256_permutevar8x32_epi32(lanes, _mm256_setr_epi32(1, 4, 7, 2, 5, 0, 3, 6));
}
inline __m256i Channel2(__m256i a, __m256i b, __m256i c)
{
    const __m256i lanes = _mm256_blend_epi32(_mm256_blend_epi32(a, b, 0x49), c, 0x92);
    return _mm256_permutevar8x32_epi32(lanes, _mm256_setr_epi32(2, 5, 0, 3, 6, 1, 4, 7));
}

// table[index] for indices 0..255 of a 256-entry table of 16-bit values: a
// gather of the 32 bits at each index, whose low half is the entry; the
// last entry is the high half of the 32 bits before it, so that nothing is
// read past the table's end.
inline __m256i LookUp(const u16* table, __m256i index)
{
    const __m256i last = _mm256_set1_epi32(255);
    const __m256i pairs =
        _mm256_i32gather_epi32(reinterpret_cast<const int*>(table), _mm256_min_epi32(index, _mm256_set1_epi32(254)), 2);
    const __m256i low = _mm256_and_si256(pairs, _mm256_set1_epi32(0xFFFF));
    return _mm256_blendv_epi8(low, _mm256_srli_epi32(pairs, 16), _mm256_cmpeq_epi32(index, last));
}

template <int channels>
void EdgeWeights(const u16* above, const u16* mid, const u16* below, Index reach, Index width, const u16* table,
                 const u16* line, u16* contrast, u16* weight)
{
    const Index samples = width * channels;
    const auto load = [](const u16* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); };
    const auto difference = [](__m256i a, __m256i b) {
        return _mm256_sub_epi16(_mm256_max_epu16(a, b), _mm256_min_epu16(a, b));
    };
    Index k = 0;
    for (; k + 16 <= samples; k += 16) {
        const __m256i across = difference(load(mid + k + reach), load(mid + k - reach));
        const __m256i along = difference(load(below + k), load(above + k));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(contrast + k), _mm256_max_epu16(across, along));
    }
    loops::EdgeContrasts(above, mid, below, reach, k, samples, contrast);
    Index x = 0;
    for (; x + Lanes <= width; x += Lanes) {
        const u16* pixels = contrast + x * channels;
        __m256i largest = Load16(pixels);
        if constexpr (channels == 3) {
            const __m256i b = Load16(pixels + Lanes), c = Load16(pixels + 2 * Lanes);
            largest = _mm256_max_epi32(_mm256_max_epi32(Channel0(largest, b, c), Channel1(largest, b, c)),
                                       Channel2(largest, b, c));
        }
        __m256i w = LookUp(table, _mm256_srli_epi32(largest, 8));
        if (line != nullptr)
            w = _mm256_max_epi32(w, Load16(line + x));
        Store16(weight + x, w, Lanes);
    }
    loops::PixelEdgeWeights<channels>(contrast, x, width, table, line, weight);
}

void EdgeWeights(const u16* above, const u16* mid, const u16* below, Index reach, Index width, int channels,
                 const u16* table, const u16* line, u16* contrast, u16* weight)
{
    if (channels == 1)
        EdgeWeights<1>(above, mid, below, reach, width, table, line, contrast, weight);
    else
        EdgeWeights<3>(above, mid, below, reach, width, table, line, contrast, weight);
}

// 8 samples widened to 16 bits, in 32-bit lanes.
inline __m256i LoadWidened(const std::uint8_t* p)
{
    const __m256i v = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
    return _mm256_or_si256(_mm256_slli_epi32(v, 8), v);  // v * 257
}
inline __m256i LoadWidened(const u16* p)
{
    return Load16(p);
}

// 8 lanes of 0..65535 narrowed as measured::Narrow narrows them.
inline void StoreNarrowed(std::uint8_t* p, __m256i v)
{
    const __m256i rounded = _mm256_add_epi32(v, _mm256_set1_epi32(128));
    const __m256i level = _mm256_srli_epi32(_mm256_sub_epi32(rounded, _mm256_srli_epi32(rounded, 8)), 8);
    const __m128i words = _mm_packus_epi32(_mm256_castsi256_si128(level), _mm256_extracti128_si256(level, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(words, words));
}
inline void StoreNarrowed(u16* p, __m256i v)
{
    Store16(p, v, Lanes);
}

// Whole blocks of 8 pixels here; the last few the plain loop's, as the rows
// written have no slack.
template <int channels, typename Sample>
void Blend(const Sample* scan, const u16* low, const u16* weight, Index width, Sample* out)
{
    // Which of the 8 pixels each sample of the block's thirds belongs to.
    const __m256i owners[3] = {_mm256_setr_epi32(0, 0, 0, 1, 1, 1, 2, 2), _mm256_setr_epi32(2, 3, 3, 3, 4, 4, 4, 5),
                               _mm256_setr_epi32(5, 5, 6, 6, 6, 7, 7, 7)};
    const __m256i rounding = _mm256_set1_epi32(128);
    Index x = 0;
    for (; x + Lanes <= width; x += Lanes) {
        const __m256i pixels = Load16(weight + x);
        // Where every pixel takes the scan whole, it is the scan; where none
        // of it, the low-pass narrowed (a photo's pixels mostly).
        const int whole = _mm256_movemask_epi8(_mm256_cmpeq_epi32(pixels, _mm256_set1_epi32(256)));
        if (whole == -1) {
            std::copy_n(scan + x * channels, Lanes * channels, out + x * channels);
            continue;
        }
        const bool lowOnly = _mm256_movemask_epi8(_mm256_cmpeq_epi32(pixels, _mm256_setzero_si256())) == -1;
        for (int part = 0; part < channels; ++part) {
            const Index k = x * channels + part * Lanes;
            if (lowOnly) {
                StoreNarrowed(out + k, Load16(low + k));
                continue;
            }
            const __m256i w = channels == 1 ? pixels : _mm256_permutevar8x32_epi32(pixels, owners[part]);
            const __m256i l = Load16(low + k);
            const __m256i difference = _mm256_sub_epi32(LoadWidened(scan + k), l);
            const __m256i step = _mm256_srai_epi32(_mm256_add_epi32(_mm256_mullo_epi32(difference, w), rounding), 8);
            StoreNarrowed(out + k, _mm256_add_epi32(l, step));
        }
    }
    const Index done = x * channels;
    loops::Blend<channels>(scan + done, low + done, weight + x, width - x, out + done);
}

template <typename Sample>
void Blend(const Sample* scan, const u16* low, const u16* weight, Index width, int channels, Sample* out)
{
    if (channels == 1)
        Blend<1>(scan, low, weight, width, out);
    else
        Blend<3>(scan, low, weight, width, out);
}

// The steps one after the other, with this level's loops.
template <typename Sample>
void WeighBlend(const u16* above, const u16* mid, const u16* below, Index reach, Index width, int channels,
                const u16* table, const u16* line, const u16* paperTable, const measured::BitWord* near,
                const measured::BitWord* far, const Sample* scan, u16* contrast, u16* weight, Sample* out)
{
    EdgeWeights(above, mid, below, reach, width, channels, table, line, contrast, weight);
    if (near != nullptr)
        loops::PaperWeights(above, mid, below, reach, width, channels, paperTable, near, far, contrast, weight);
    Blend(scan, mid, weight, width, channels, out);
}

}  // namespace wide
}  // namespace

namespace measured::avx2 {

const Rows RowTable = {
    wide::BoxAlong,
    loops::BoxDown,
    loops::BoxesDown<loops::BoxDown>,
    loops::AddRow,
    loops::WidenPadded,
    loops::WidenPadded,
    loops::BoxAlongWidened<wide::BoxAlong>,
    loops::Luma,
    loops::Luma,
    loops::TensorStep,
    wide::LineTests,
    loops::PaperValues<std::uint8_t>,
    loops::PaperValues<std::uint16_t>,
    loops::LumaValues<std::uint8_t>,
    loops::LumaValues<std::uint16_t>,
    loops::PaperBytes<std::uint8_t>,
    loops::PaperBytes<std::uint16_t>,
    loops::LumaBytes<std::uint8_t>,
    loops::LumaBytes<std::uint16_t>,
    loops::MostLeastDown<std::int16_t>,
    loops::FlatAlong,
    loops::MostLeastDown<std::uint8_t>,
    loops::FlatAlongBytes,
    loops::WithinReach,
    loops::PaperWeights,
    wide::WeighBlend<std::uint8_t>,
    wide::WeighBlend<std::uint16_t>,
    loops::GateLines,
};

}  // namespace measured::avx2
