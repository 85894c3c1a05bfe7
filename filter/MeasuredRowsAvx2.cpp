// The measured descreen's row loops with AVX2: running sums of one chain
// scanned in registers, 8 lanes at a time, and the line weights 8 pixels at
// a time; the
// other loops are the plain ones, which the compiler vectorises for this
// level. Integer lanes and the same single float operations as the plain
// loops, so the same values. A last block shorter than 8 reads into the
// row's slack (RowSlack) and stores through a small buffer.
#include <immintrin.h>

#include <cstring>

#include "filter/MeasuredRowLoops.h"
#include "filter/MeasuredRows.h"

namespace {
namespace wide {

using loops::i32;
using loops::u16;
using loops::u32;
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

// Three channels in 8 lanes take as long to scan in registers as their
// three scalar chains do: those stay, with the means vectorised.
void BoxAlong(const u16* in, Index count, int window, int step, float reciprocal, u32* scratch, u16* out)
{
    if (step == 1)
        BoxAlongGrey(in, count, window, reciprocal, out);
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
void LineWeights(const u32* xx, const u32* yy, const u32* xy, Index width, Index window, float low2, float scale,
                 u16* line)
{
    const auto windowSum = [window](const u32* prefix, Index x) {
        const __m256i end = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(prefix + x + window));
        const __m256i begin = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(prefix + x));
        return _mm256_cvtepi32_ps(_mm256_sub_epi32(end, begin));
    };
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f), four = _mm256_set1_ps(4.0f);
    const __m256 top = _mm256_set1_ps(256.0f), half = _mm256_set1_ps(0.5f);
    const __m256 lowSquared = _mm256_set1_ps(low2), factor = _mm256_set1_ps(scale);
    for (Index x = 0; x < width; x += Lanes) {
        const __m256 a = windowSum(xx, x), b = windowSum(yy, x), c = windowSum(xy, x);
        const __m256 difference = _mm256_sub_ps(a, b), sum = _mm256_add_ps(a, b);
        const __m256 spread =
            _mm256_add_ps(_mm256_mul_ps(difference, difference), _mm256_mul_ps(_mm256_mul_ps(four, c), c));
        const __m256 total = _mm256_mul_ps(sum, sum);
        const __m256 above = _mm256_sub_ps(spread, _mm256_mul_ps(lowSquared, total));
        const __m256 positive = _mm256_cmp_ps(total, zero, _CMP_GT_OQ);
        const __m256 ratio = _mm256_mul_ps(_mm256_div_ps(above, _mm256_blendv_ps(one, total, positive)), factor);
        const __m256 w = _mm256_and_ps(_mm256_min_ps(_mm256_max_ps(ratio, zero), top), positive);
        Store16(line + x, _mm256_cvttps_epi32(_mm256_add_ps(w, half)), width - x);
    }
}

}  // namespace wide
}  // namespace

namespace measured::avx2 {

const Rows RowTable = {
    wide::BoxAlong,
    wide::PrefixSums32,
    loops::BoxDown,
    loops::AddRow,
    loops::WidenPadded,
    loops::WidenPadded,
    loops::Luma,
    loops::Luma,
    loops::TensorStep,
    wide::LineWeights,
    loops::EdgeWeights,
    loops::Blend<std::uint8_t>,
    loops::Blend<std::uint16_t>,
};

}  // namespace measured::avx2
