// The measured descreen's row loops with AVX-512 (F, BW, VL, VBMI): the
// boxes along the rows, short ones added up from pairs of samples (the
// first of a row of bytes from the bytes), longer ones by running sums
// scanned in registers, 16 lanes at a time; the three boxes down the
// columns in one walk; the line test's prefix sums side by side and its
// weights without the division where no window reaches the range; an
// output row's weights and blend 32 pixels at a time, the channels taken
// apart by word permutes and the weight tables held in registers, the blend
// in 16-bit lanes, pixels that take all of the scan or none without the
// blend's arithmetic. Masked loads and stores are slow on some cores: the
// loops that gained by it take them only at a row's end. The paper test's
// loops and the luminance are in NearPaperAvx512.cpp; the other loops are
// the plain ones, which the compiler vectorises for this level. Integer
// lanes and the same single float operations as the plain loops (a
// multiply-add only where it rounds as the multiply), so the same values.
#include <immintrin.h>

#include <algorithm>
#include <array>
#include <type_traits>

#include "filter/MeasuredAvx512.h"

namespace {
namespace wide {

// x with its lanes moved up by n, zeros below.
template <int n>
inline __m512i ShiftUp(__m512i x)
{
    return _mm512_alignr_epi32(x, _mm512_setzero_si512(), 16 - n);
}

// Running sums of 16 lanes within the register, each lane's own chain every
// `step` lanes.
template <int step>
inline __m512i Scan(__m512i x)
{
    x = _mm512_add_epi32(x, ShiftUp<step>(x));
    x = _mm512_add_epi32(x, ShiftUp<2 * step>(x));
    x = _mm512_add_epi32(x, ShiftUp<4 * step>(x));
    if constexpr (step == 1)
        x = _mm512_add_epi32(x, ShiftUp<8>(x));
    return x;
}

// Where the chains of a block of 16 lanes stand: a block begins at a
// multiple of 16, so with 3 chains the chain of its lane i is (phase + i)
// mod 3, phase = block number mod 3. Lanes 0..2 of the totals hold the
// chains so far; `spread` takes them to a block's lanes, `last` the last
// lane of each chain in a block to lanes 0..2.
template <int step>
struct Chains {
    __m512i spread[step], last[step];
    Chains()
    {
        for (int phase = 0; phase < step; ++phase) {
            alignas(64) std::int32_t to[16], from[16];
            for (int i = 0; i < 16; ++i) {
                to[i] = (phase + i) % step;
                from[i] = 0;
            }
            for (int i = 16 - step; i < 16; ++i)
                from[(phase + i) % step] = i;
            spread[phase] = _mm512_load_si512(to);
            last[phase] = _mm512_load_si512(from);
        }
    }
};

// The chains' totals are the only thing carried from block to block, by one
// addition; the permutes that spread them hang off that chain. next(k, m)
// gives the values to add up at k, lanes m; put takes the sums.
template <int step, typename Next, typename Put>
inline void RunningSums(Index count, __m512i totals, Next next, Put put)
{
    static_assert(step == 1 || step == 3);
    const Chains<step> chains;
    const auto block = [&](Index k, __mmask16 m, int phase) {
        const __m512i x = Scan<step>(next(k, m));
        put(k, m, _mm512_add_epi32(x, _mm512_permutexvar_epi32(chains.spread[phase], totals)));
        totals = _mm512_add_epi32(totals, _mm512_permutexvar_epi32(chains.last[phase], x));
    };
    // Whole rounds of the phases with plain loads and stores, the rest masked.
    Index k = 0;
    for (; k + 16 * step <= count; k += 16 * step)
        for (int phase = 0; phase < step; ++phase)
            block(k + 16 * phase, __mmask16(0xFFFF), phase);
    for (int phase = 0; k < count; k += 16, ++phase)
        block(k, First16(count - k), phase);
}

inline __m512i Load16(const u16* p, __mmask16 m)
{
    return _mm512_cvtepu16_epi32(_mm256_maskz_loadu_epi16(m, p));
}

// 16 lanes of 0..65535 stored as 16-bit samples. A word permute and a plain
// store: the narrowing store (vpmovdw to memory) is slow on some cores.
inline void Store16(u16* p, __mmask16 m, __m512i v)
{
    const __m512i low =
        _mm512_setr_epi64(0x0006000400020000, 0x000E000C000A0008, 0x0016001400120010, 0x001E001C001A0018, 0, 0, 0, 0);
    _mm256_mask_storeu_epi16(p, m, _mm512_castsi512_si256(_mm512_permutexvar_epi16(low, v)));
}

// BoxMean of 16 sums, with the conversion to float taken off the pipes that
// convert and add, which a mean keeps busiest: for a sum s below 2^23, the
// bits of s under the exponent of 2^23 are the float 2^23 + s, and one
// multiply-add of it with r less 2^23 r (exact, r being a float) rounds
// the exact s r once, to the product of the converted sum and r. Sums of
// boxes of at most 128 samples are below 2^23; r is at least 1/128 then.
struct BoxMeans {
    static constexpr float LeastReciprocal = 1.0f / 128;
    __m512 scale, offset;
    explicit BoxMeans(float reciprocal)
        : scale(_mm512_set1_ps(reciprocal)), offset(_mm512_set1_ps(-8388608.0f * reciprocal))
    {
    }
    __m512i Of(__m512i sums) const
    {
        const __m512 shifted = _mm512_castsi512_ps(_mm512_or_si512(sums, _mm512_set1_epi32(0x4B000000)));
        return _mm512_cvttps_epi32(_mm512_add_ps(_mm512_fmadd_ps(shifted, scale, offset), _mm512_set1_ps(0.5f)));
    }
};

// The box's sums run as the sums of what enters the window less what leaves
// it, from the sums of the first window's first window - 1 samples.
template <int step>
void BoxAlong(const u16* in, Index count, int window, float reciprocal, u16* out)
{
    const Index reach = static_cast<Index>(window - 1) * step;
    alignas(64) std::int32_t start[16] = {};
    for (Index k = 0; k < reach; ++k)
        start[k % step] += in[k];
    const __m512 scale = _mm512_set1_ps(reciprocal), half = _mm512_set1_ps(0.5f);
    RunningSums<step>(
        count, _mm512_load_si512(start),
        [&](Index k, __mmask16 m) {
            const __m512i enter = Load16(in + k + reach, m);
            // Nothing leaves before the first sample.
            const __m512i leave = k == 0 ? ShiftUp<step>(Load16(in, m)) : Load16(in + k - step, m);
            return _mm512_sub_epi32(enter, leave);
        },
        [&](Index k, __mmask16 m, __m512i sums) {
            const __m512 scaled = _mm512_mul_ps(_mm512_cvtepi32_ps(sums), scale);
            Store16(out + k, m, _mm512_cvttps_epi32(_mm512_add_ps(scaled, half)));
        });
}

// A short box added up whole, 32 windows at a time with nothing carried
// from one block to the next: each 32-bit lane holds two samples, so the
// sum of the lanes is the even samples' sum plus 2^16 times the odd ones'
// (modulo 2^32), and the odd ones' sum is that of the lanes' top halves.
void BoxAlongSummed(const u16* in, Index count, int window, int step, float reciprocal, u16* out)
{
    const __m512 scale = _mm512_set1_ps(reciprocal), half = _mm512_set1_ps(0.5f);
    const auto mean = [&](__m512i sums) {
        return _mm512_cvttps_epi32(_mm512_add_ps(_mm512_mul_ps(_mm512_cvtepi32_ps(sums), scale), half));
    };
    for (Index k = 0; k < count; k += 32) {
        const __mmask32 m = First32(count - k);
        __m512i total = _mm512_setzero_si512(), odd = _mm512_setzero_si512();
        for (int j = 0; j < window; ++j) {
            const __m512i v = _mm512_maskz_loadu_epi16(m, in + k + static_cast<Index>(j) * step);
            total = _mm512_add_epi32(total, v);
            odd = _mm512_add_epi32(odd, _mm512_srli_epi32(v, 16));
        }
        const __m512i even = _mm512_sub_epi32(total, _mm512_slli_epi32(odd, 16));
        _mm512_mask_storeu_epi16(out + k, m, _mm512_or_si512(mean(even), _mm512_slli_epi32(mean(odd), 16)));
    }
}

// A short box added up from pairs: in 32-bit lanes of two samples each,
// the sum of the samples k and k + step (and, apart, of the odd ones) is
// the pair from which every other pair of the window follows, 2 i step
// samples on: i step lanes on, taken from it and the next block's by a
// lane shift. Half the loads and additions of adding up every sample, and
// plain loads but for the row's end: masked loads are slow on some cores.
template <int window, int step>
void BoxAlongPaired(const u16* in, Index count, float reciprocal, u16* out)
{
    static_assert(window / 2 * step <= 16 + step && (window / 2 - 1) * step < 16);
    constexpr int pairs = window / 2;
    const __m512 scale = _mm512_set1_ps(reciprocal), half = _mm512_set1_ps(0.5f);
    const auto mean = [&](__m512i sums) {
        return _mm512_cvttps_epi32(_mm512_add_ps(_mm512_mul_ps(_mm512_cvtepi32_ps(sums), scale), half));
    };
    // The input's samples from k on, as far as they go.
    const Index length = count + static_cast<Index>(window - 1) * step;
    const auto load = [&](Index k) {
        return k + 32 <= length ? _mm512_loadu_si512(in + k) : _mm512_maskz_loadu_epi16(First32(length - k), in + k);
    };
    struct Pair {
        __m512i total, odd;
    };
    const auto pairAt = [&](Index k) {
        const __m512i a = load(k), b = load(k + step);
        return Pair{_mm512_add_epi32(a, b), _mm512_add_epi32(_mm512_srli_epi32(a, 16), _mm512_srli_epi32(b, 16))};
    };
    Pair next = pairAt(0);
    for (Index k = 0; k < count; k += 32) {
        const Pair at = next;
        if constexpr (pairs > 1)
            next = pairAt(k + 32);
        __m512i total = at.total, odd = at.odd;
        const auto add = [&](auto lanes) {
            constexpr int shift = decltype(lanes)::value;
            total = _mm512_add_epi32(total, _mm512_alignr_epi32(next.total, at.total, shift));
            odd = _mm512_add_epi32(odd, _mm512_alignr_epi32(next.odd, at.odd, shift));
        };
        if constexpr (pairs > 1)
            add(std::integral_constant<int, step>{});
        if constexpr (pairs > 2)
            add(std::integral_constant<int, 2 * step>{});
        if constexpr (window % 2 == 1) {
            const __m512i v = load(k + static_cast<Index>(window - 1) * step);
            total = _mm512_add_epi32(total, v);
            odd = _mm512_add_epi32(odd, _mm512_srli_epi32(v, 16));
        }
        const __m512i even = _mm512_sub_epi32(total, _mm512_slli_epi32(odd, 16));
        const __m512i means = _mm512_or_si512(mean(even), _mm512_slli_epi32(mean(odd), 16));
        if (k + 32 <= count)
            _mm512_storeu_si512(out + k, means);
        else
            _mm512_mask_storeu_epi16(out + k, First32(count - k), means);
        if constexpr (pairs <= 1)
            next = pairAt(k + 32);
    }
}

template <int step>
void BoxAlongPaired(const u16* in, Index count, int window, float reciprocal, u16* out)
{
    switch (window) {
    case 2: BoxAlongPaired<2, step>(in, count, reciprocal, out); break;
    case 3: BoxAlongPaired<3, step>(in, count, reciprocal, out); break;
    case 4: BoxAlongPaired<4, step>(in, count, reciprocal, out); break;
    case 5: BoxAlongPaired<5, step>(in, count, reciprocal, out); break;
    case 6: BoxAlongPaired<6, step>(in, count, reciprocal, out); break;
    default: BoxAlongPaired<7, step>(in, count, reciprocal, out); break;
    }
}

// Windows of 2 to LongestSummedBox samples.
void BoxAlongPaired(const u16* in, Index count, int window, int step, float reciprocal, u16* out)
{
    if (step == 1)
        BoxAlongPaired<1>(in, count, window, reciprocal, out);
    else
        BoxAlongPaired<3>(in, count, window, reciprocal, out);
}

// Up to this window adding up whole is quicker than running sums, whose
// chains cost about as much at any window.
constexpr int LongestSummedBox = 7;

void BoxAlong(const u16* in, Index count, int window, int step, float reciprocal, u32*, u16* out)
{
    if (window >= 2 && window <= LongestSummedBox)
        BoxAlongPaired(in, count, window, step, reciprocal, out);
    else if (window <= LongestSummedBox)
        BoxAlongSummed(in, count, window, step, reciprocal, out);
    else if (step == 1)
        BoxAlong<1>(in, count, window, reciprocal, out);
    else
        BoxAlong<3>(in, count, window, reciprocal, out);
}

// Up to this window the first box adds up the row's bytes whole.
constexpr int LongestByteBox = 13;

// The first box along a row of bytes, the row widened only in the means:
// 64 samples a step, the odd bytes of each 16-bit lane summed apart by
// integer steps (no shuffles), in 16-bit lanes, which hold 257 bytes; 257
// times a sum, the widened samples' sum, comes from a word multiply and is
// exact in a float, so its mean is BoxMean's.
void BoxAlongBytes(const u8* row, Index width, int channels, Index reach, int window, float reciprocal, u16* padded,
                   u32* scratch, u16* out)
{
    if (window > LongestByteBox) {
        loops::BoxAlongWidened<static_cast<measured::Rows::BoxAlong>(BoxAlong)>(row, width, channels, reach, window,
                                                                                reciprocal, padded, scratch, out);
        return;
    }
    // The padded row in bytes, in the 16-bit scratch's memory.
    u8* bytes = reinterpret_cast<u8*>(padded);
    const Index stride = width * channels;
    for (Index k = 0; k < reach; ++k)
        for (int c = 0; c < channels; ++c) {
            bytes[k * channels + c] = row[c];
            bytes[(reach + width + k) * channels + c] = row[stride - channels + c];
        }
    std::copy_n(row, stride, bytes + reach * channels);
    const Index count = (width + 2 * reach - (window - 1)) * channels;
    // 257 times the low or the high word of each 32-bit lane.
    const __m512i lowWide = _mm512_set1_epi32(257), highWide = _mm512_set1_epi32(257 << 16);
    const __m512 scale = _mm512_set1_ps(reciprocal), half = _mm512_set1_ps(0.5f);
    const auto mean = [&](__m512i sums) {
        return _mm512_cvttps_epi32(_mm512_add_ps(_mm512_mul_ps(_mm512_cvtepi32_ps(sums), scale), half));
    };
    // Lane j of a holds samples 4 j and 4 j + 1, of b 4 j + 2 and 4 j + 3.
    const __m512i firstHalf = _mm512_setr_epi32(0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
    const __m512i secondHalf = _mm512_setr_epi32(8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
    for (Index k = 0; k < count; k += 64) {
        const __mmask64 m = First64(count - k);
        // The words' sum modulo 2^16 is the even bytes' sum plus 256 times
        // the odd ones'.
        __m512i words = _mm512_setzero_si512(), odd = _mm512_setzero_si512();
        for (int j = 0; j < window; ++j) {
            // Masked loads are slow on some cores: only the row's last block takes them.
            const u8* from = bytes + k + static_cast<Index>(j) * channels;
            const __m512i v = k + 64 <= count ? _mm512_loadu_si512(from) : _mm512_maskz_loadu_epi8(m, from);
            words = _mm512_add_epi16(words, v);
            odd = _mm512_add_epi16(odd, _mm512_srli_epi16(v, 8));
        }
        const __m512i even = _mm512_sub_epi16(words, _mm512_slli_epi16(odd, 8));
        const __m512i a = _mm512_or_si512(mean(_mm512_madd_epi16(even, lowWide)),
                                          _mm512_slli_epi32(mean(_mm512_madd_epi16(odd, lowWide)), 16));
        const __m512i b = _mm512_or_si512(mean(_mm512_madd_epi16(even, highWide)),
                                          _mm512_slli_epi32(mean(_mm512_madd_epi16(odd, highWide)), 16));
        _mm512_mask_storeu_epi16(out + k, First32(count - k), _mm512_permutex2var_epi32(a, firstHalf, b));
        _mm512_mask_storeu_epi16(out + k + 32, First32(count - k - 32), _mm512_permutex2var_epi32(a, secondHalf, b));
    }
}

// 16 samples widened to 32-bit lanes.
inline __m512i Widened(const u16* p)
{
    return _mm512_cvtepu16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
}

// The permute that takes the low 16 bits of each 32-bit lane of two
// registers, in order, into one register of 32 words.
inline __m512i LowWordsOfTwo()
{
    return _mm512_setr_epi64(0x0006000400020000, 0x000E000C000A0008, 0x0016001400120010, 0x001E001C001A0018,
                             0x0026002400220020, 0x002E002C002A0028, 0x0036003400320030, 0x003E003C003A0038);
}

// One step of a box down the columns, 32 samples at a time, whole blocks
// without masks: masked stores are slow on some cores.
void BoxDown(i32* sums, const u16* enter, const u16* leave, float reciprocal, u16* out, Index count)
{
    if (reciprocal < BoxMeans::LeastReciprocal) {
        loops::BoxDown(sums, enter, leave, reciprocal, out, count);
        return;
    }
    const BoxMeans means(reciprocal);
    const __m512i lowWords = LowWordsOfTwo();
    Index k = 0;
    for (; k + 32 <= count; k += 32) {
        const __m512i a = _mm512_add_epi32(_mm512_loadu_si512(sums + k), Widened(enter + k));
        const __m512i b = _mm512_add_epi32(_mm512_loadu_si512(sums + k + 16), Widened(enter + k + 16));
        _mm512_storeu_si512(out + k, _mm512_permutex2var_epi16(means.Of(a), lowWords, means.Of(b)));
        _mm512_storeu_si512(sums + k, _mm512_sub_epi32(a, Widened(leave + k)));
        _mm512_storeu_si512(sums + k + 16, _mm512_sub_epi32(b, Widened(leave + k + 16)));
    }
    if (k < count)
        loops::BoxDown(sums + k, enter + k, leave + k, reciprocal, out + k, count - k);
}

// The three boxes down the columns in one walk, 32 samples a step: each
// box's means go on to the next in registers, whole blocks without masks.
void BoxesDown(i32* const* sums, const u16* enter, const u16* const* leave, const float* reciprocals, u16* const* out,
               Index count)
{
    if (std::min({reciprocals[0], reciprocals[1], reciprocals[2]}) < BoxMeans::LeastReciprocal) {
        loops::BoxesDown<loops::BoxDown>(sums, enter, leave, reciprocals, out, count);
        return;
    }
    const BoxMeans means[3] = {BoxMeans(reciprocals[0]), BoxMeans(reciprocals[1]), BoxMeans(reciprocals[2])};
    i32* const s[3] = {sums[0], sums[1], sums[2]};
    const u16* const l[3] = {leave[0], leave[1], leave[2]};
    u16* const o[3] = {out[0], out[1], out[2]};
    const __m512i lowWords = LowWordsOfTwo();
    Index k = 0;
    for (; k + 32 <= count; k += 32) {
        __m512i a = Widened(enter + k), b = Widened(enter + k + 16);
        for (int box = 0; box < 3; ++box) {
            const __m512i sa = _mm512_add_epi32(_mm512_loadu_si512(s[box] + k), a);
            const __m512i sb = _mm512_add_epi32(_mm512_loadu_si512(s[box] + k + 16), b);
            a = means[box].Of(sa);
            b = means[box].Of(sb);
            _mm512_storeu_si512(o[box] + k, _mm512_permutex2var_epi16(a, lowWords, b));
            _mm512_storeu_si512(s[box] + k, _mm512_sub_epi32(sa, Widened(l[box] + k)));
            _mm512_storeu_si512(s[box] + k + 16, _mm512_sub_epi32(sb, Widened(l[box] + k + 16)));
        }
    }
    if (k < count) {
        i32* const tailSums[3] = {s[0] + k, s[1] + k, s[2] + k};
        const u16* const tailLeave[3] = {l[0] + k, l[1] + k, l[2] + k};
        u16* const tailOut[3] = {o[0] + k, o[1] + k, o[2] + k};
        loops::BoxesDown<loops::BoxDown>(tailSums, enter + k, tailLeave, reciprocals, tailOut, count - k);
    }
}

// The three rows side by side: their chains, one addition and a broadcast
// from block to block, overlap.
void PrefixSums32(const u32* const* in, Index count, u32* const* prefix)
{
    const __m512i lastLane = _mm512_set1_epi32(15);
    __m512i totals[3];
    for (int t = 0; t < 3; ++t) {
        prefix[t][0] = 0;
        totals[t] = _mm512_setzero_si512();
    }
    for (Index k = 0; k < count; k += 16) {
        const __mmask16 m = First16(count - k);
        for (int t = 0; t < 3; ++t) {
            const __m512i sums = _mm512_add_epi32(Scan<1>(LoadLongs(m, in[t] + k)), totals[t]);
            _mm512_mask_storeu_epi32(prefix[t] + 1 + k, m, sums);
            totals[t] = _mm512_permutexvar_epi32(lastLane, sums);
        }
    }
}

// measured::LineWeight lane by lane, as the AVX2 loop: the same operations
// in the same order, the division made in every lane (by 1 where the total
// is 0, whose weight is 0). Where no lane's spread is above the range's
// start the weights are all 0 whatever the quotients, and the division,
// the slowest step, is left out: in a screened photo most windows are so.
void LineWeights(const u32* xx, const u32* yy, const u32* xy, Index width, Index window, const measured::LineTest& test,
                 u16* line)
{
    const auto windowSum = [window](const u32* prefix, Index x, __mmask16 m) {
        const __m512i end = LoadLongs(m, prefix + x + window);
        const __m512i begin = LoadLongs(m, prefix + x);
        return _mm512_cvtepi32_ps(_mm512_sub_epi32(end, begin));
    };
    const __m512 zero = _mm512_setzero_ps(), one = _mm512_set1_ps(1.0f), four = _mm512_set1_ps(4.0f);
    const __m512 top = _mm512_set1_ps(256.0f), half = _mm512_set1_ps(0.5f);
    const __m512 plainLow2 = _mm512_set1_ps(test.low2), plainScale = _mm512_set1_ps(test.scale);
    const __m512 screenLow2 = _mm512_set1_ps(test.screenLow2), screenScale = _mm512_set1_ps(test.screenScale);
    const __m512 cos2 = _mm512_set1_ps(test.cos2), sin2x2 = _mm512_set1_ps(test.sin2x2);
    const __m512 cone2 = _mm512_set1_ps(test.cone2);
    for (Index x = 0; x < width; x += 16) {
        const __mmask16 m = First16(width - x);
        const __m512 a = windowSum(xx, x, m), b = windowSum(yy, x, m), c = windowSum(xy, x, m);
        const __m512 difference = _mm512_sub_ps(a, b), sum = _mm512_add_ps(a, b);
        const __m512 spread =
            _mm512_add_ps(_mm512_mul_ps(difference, difference), _mm512_mul_ps(_mm512_mul_ps(four, c), c));
        const __m512 total = _mm512_mul_ps(sum, sum);
        const __m512 along = _mm512_add_ps(_mm512_mul_ps(difference, cos2), _mm512_mul_ps(c, sin2x2));
        const __mmask16 screenWay =
            _mm512_cmp_ps_mask(along, zero, _CMP_GT_OQ) &
            _mm512_cmp_ps_mask(_mm512_mul_ps(along, along), _mm512_mul_ps(cone2, spread), _CMP_GE_OQ);
        const __m512 low2 = _mm512_mask_blend_ps(screenWay, plainLow2, screenLow2);
        const __m512 above = _mm512_sub_ps(spread, _mm512_mul_ps(low2, total));
        const __mmask16 positive = _mm512_cmp_ps_mask(total, zero, _CMP_GT_OQ);
        if ((_mm512_cmp_ps_mask(above, zero, _CMP_GT_OQ) & positive & m) == 0) {
            _mm256_mask_storeu_epi16(line + x, m, _mm256_setzero_si256());
            continue;
        }
        const __m512 scale = _mm512_mask_blend_ps(screenWay, plainScale, screenScale);
        const __m512 ratio = _mm512_mul_ps(_mm512_div_ps(above, _mm512_mask_blend_ps(positive, one, total)), scale);
        const __m512 w = _mm512_maskz_mov_ps(positive, _mm512_min_ps(_mm512_max_ps(ratio, zero), top));
        Store16(line + x, m, _mm512_cvttps_epi32(_mm512_add_ps(w, half)));
    }
}

// The prefix sums of the three rows side by side, then the weights.
void LineTests(const u32* xx, const u32* yy, const u32* xy, Index width, int window, const measured::LineTest& test,
               u16* line, u8* way, u32* scratch)
{
    const Index h = window / 2, length = width + 2 * h;
    const Index pitch = length + 1 + measured::RowSlack;
    u32* sums[3] = {scratch, scratch + pitch, scratch + 2 * pitch};
    const u32* columns[3] = {xx - h, yy - h, xy - h};
    PrefixSums32(columns, length, sums);
    LineWeights(sums[0], sums[1], sums[2], width, window, test, line);
    if (way != nullptr)
        loops::ScreenWays(sums[0], sums[1], sums[2], width, window, test, way);
}

// |a - b| of unsigned 16-bit lanes.
inline __m512i AbsDifference(__m512i a, __m512i b)
{
    return _mm512_sub_epi16(_mm512_max_epu16(a, b), _mm512_min_epu16(a, b));
}

// The weight table (256 entries) in eight registers, looked up by 16-bit
// indices 0..255: a two-register permute for each quarter, then the
// quarter chosen by the index's top two bits.
struct Table {
    __m512i q[8];
    explicit Table(const u16* table)
    {
        for (int i = 0; i < 8; ++i)
            q[i] = _mm512_loadu_si512(table + 32 * i);
    }
    __m512i Look(__m512i index) const
    {
        const __m512i a = _mm512_permutex2var_epi16(q[0], index, q[1]);
        const __m512i b = _mm512_permutex2var_epi16(q[2], index, q[3]);
        const __m512i c = _mm512_permutex2var_epi16(q[4], index, q[5]);
        const __m512i d = _mm512_permutex2var_epi16(q[6], index, q[7]);
        const __mmask32 bit6 = _mm512_test_epi16_mask(index, _mm512_set1_epi16(64));
        const __mmask32 bit7 = _mm512_test_epi16_mask(index, _mm512_set1_epi16(128));
        return _mm512_mask_blend_epi16(bit7, _mm512_mask_blend_epi16(bit6, a, b), _mm512_mask_blend_epi16(bit6, c, d));
    }
};

// Lane j of channel c of 32 pixels held in three registers: sample 3 j + c,
// from the first two (positions below 64), then the third.
struct Channels {
    __m512i first[3], second[3];
    Channels()
    {
        alignas(64) std::int16_t a[3][32], b[3][32];
        for (int c = 0; c < 3; ++c)
            for (int j = 0; j < 32; ++j) {
                const int at = 3 * j + c;
                a[c][j] = static_cast<std::int16_t>(at < 64 ? at : 0);
                b[c][j] = static_cast<std::int16_t>(at < 64 ? j : 32 + at - 64);
            }
        for (int c = 0; c < 3; ++c) {
            first[c] = _mm512_load_si512(a[c]);
            second[c] = _mm512_load_si512(b[c]);
        }
    }
    __m512i Take(int c, __m512i v0, __m512i v1, __m512i v2) const
    {
        return _mm512_permutex2var_epi16(_mm512_permutex2var_epi16(v0, first[c], v1), second[c], v2);
    }
};

// The weights of the 32 pixels from x on (`pixels` of them in the row) by
// their edge contrast and line weights.
template <int channels>
inline __m512i EdgeBlock(const u16* above, const u16* mid, const u16* below, Index reach, Index x, Index pixels,
                         const Table& look, const Channels& split, const u16* line)
{
    __m512i contrast[channels];
    for (int r = 0; r < channels; ++r) {
        const Index k = x * channels + 32 * r;
        const __mmask32 m = First32(pixels * channels - 32 * r);
        const __m512i across =
            AbsDifference(_mm512_maskz_loadu_epi16(m, mid + k + reach), _mm512_maskz_loadu_epi16(m, mid + k - reach));
        const __m512i along =
            AbsDifference(_mm512_maskz_loadu_epi16(m, below + k), _mm512_maskz_loadu_epi16(m, above + k));
        contrast[r] = _mm512_max_epu16(across, along);
    }
    __m512i largest = contrast[0];
    if constexpr (channels == 3)
        largest = _mm512_max_epu16(_mm512_max_epu16(split.Take(0, contrast[0], contrast[1], contrast[2]),
                                                    split.Take(1, contrast[0], contrast[1], contrast[2])),
                                   split.Take(2, contrast[0], contrast[1], contrast[2]));
    const __m512i w = look.Look(_mm512_srli_epi16(largest, 8));
    return line != nullptr ? _mm512_max_epu16(w, _mm512_maskz_loadu_epi16(First32(pixels), line + x)) : w;
}

// count samples of the low-pass as they come out where the scan takes no
// part: narrowed (measured::Narrow) in 16-bit lanes, v + 128 saturating,
// which from v = 65408 on gives 255 as the sum would; 16-bit ones as they are.
inline void NarrowRow(const u16* low, Index count, std::uint8_t* out)
{
    for (Index k = 0; k < count; k += 32) {
        const __mmask32 m = First32(count - k);
        const __m512i rounded = _mm512_adds_epu16(_mm512_maskz_loadu_epi16(m, low + k), _mm512_set1_epi16(128));
        const __m512i level = _mm512_srli_epi16(_mm512_sub_epi16(rounded, _mm512_srli_epi16(rounded, 8)), 8);
        _mm256_mask_storeu_epi8(out + k, m, _mm512_cvtepi16_epi8(level));
    }
}
inline void NarrowRow(const u16* low, Index count, u16* out)
{
    std::copy_n(low, count, out);
}

// measured::Blend of 32 samples and low-pass samples l, in 16-bit lanes:
// with the sample 256 sh + sl (a byte b widened is 256 b + b) and l = 256
// lh + ll, sample - l = 256 dh + dl for dh = sh - lh + floor((sl - ll) /
// 256) and dl = (sl - ll) mod 256, so ((sample - l) w + 128) >> 8 = dh w +
// ((dl w + 128) >> 8), each part within 16 bits; the blend lies in
// 0..65535, so its sum modulo 2^16 is the blend.
inline __m512i BlendWords(__m512i sh, __m512i sl, __m512i l, __m512i w)
{
    const __m512i lowByte = _mm512_set1_epi16(0xFF);
    const __m512i t = _mm512_sub_epi16(sl, _mm512_and_si512(l, lowByte));
    const __m512i dh = _mm512_add_epi16(_mm512_sub_epi16(sh, _mm512_srli_epi16(l, 8)), _mm512_srai_epi16(t, 8));
    const __m512i dl = _mm512_and_si512(t, lowByte);
    const __m512i fine = _mm512_srli_epi16(_mm512_add_epi16(_mm512_mullo_epi16(dl, w), _mm512_set1_epi16(128)), 8);
    return _mm512_add_epi16(_mm512_add_epi16(l, _mm512_mullo_epi16(dh, w)), fine);
}

inline __m512i BlendWords(const u8* scan, __mmask32 m, __m512i l, __m512i w)
{
    const __m512i s = _mm512_cvtepu8_epi16(_mm256_maskz_loadu_epi8(m, scan));
    return BlendWords(s, s, l, w);
}
inline __m512i BlendWords(const u16* scan, __mmask32 m, __m512i l, __m512i w)
{
    const __m512i s = _mm512_maskz_loadu_epi16(m, scan);
    return BlendWords(_mm512_srli_epi16(s, 8), _mm512_and_si512(s, _mm512_set1_epi16(0xFF)), l, w);
}

// 32 samples of 0..65535 narrowed as measured::Narrow narrows them (v + 128
// saturating, as NarrowRow), their bytes gathered by a byte permute and
// stored plainly: the narrowing store is slow on some cores.
inline void StoreNarrowed(u8* p, __mmask32 m, __m512i v)
{
    const __m512i rounded = _mm512_adds_epu16(v, _mm512_set1_epi16(128));
    const __m512i level = _mm512_srli_epi16(_mm512_sub_epi16(rounded, _mm512_srli_epi16(rounded, 8)), 8);
    const __m512i evenBytes =
        _mm512_set_epi64(0, 0, 0, 0, 0x3E3C3A3836343230, 0x2E2C2A2826242220, 0x1E1C1A1816141210, 0x0E0C0A0806040200);
    _mm256_mask_storeu_epi8(p, m, _mm512_castsi512_si256(_mm512_permutexvar_epi8(evenBytes, level)));
}
inline void StoreNarrowed(u16* p, __mmask32 m, __m512i v)
{
    _mm512_mask_storeu_epi16(p, m, v);
}

// The blend of the 32 pixels from x on (`pixels` of them), each sample's
// weight its pixel's by fixed word permutes; where every pixel takes all of
// the scan, the scan.
template <int channels, typename Sample>
inline void BlendPixels(const Sample* scan, const u16* low, __m512i w, Index x, Index pixels, Sample* out)
{
    static const auto owners = [] {
        std::array<std::array<std::int16_t, 32>, 3> lanes{};
        for (int part = 0; part < 3; ++part)
            for (int j = 0; j < 32; ++j)
                lanes[part][j] = static_cast<std::int16_t>((32 * part + j) / channels);
        return lanes;
    }();
    const Index samples = pixels * channels;
    if (_mm512_mask_cmpeq_epi16_mask(First32(pixels), w, _mm512_set1_epi16(256)) == First32(pixels)) {
        std::copy_n(scan + x * channels, samples, out + x * channels);
        return;
    }
    for (int part = 0; part < channels; ++part) {
        const Index k = x * channels + 32 * part;
        const __mmask32 m = First32(samples - 32 * part);
        const __m512i weights =
            channels == 1 ? w : _mm512_permutexvar_epi16(_mm512_loadu_si512(owners[part].data()), w);
        StoreNarrowed(out + k, m, BlendWords(scan + k, m, _mm512_maskz_loadu_epi16(m, low + k), weights));
    }
}

// |2 m - a - b| / 2, rounded down, in unsigned 16-bit lanes: with up the
// rounded-up mean of a and b and down the rounded-down one, m - up where m
// is above them and down - m where it is below (saturating, so the other
// is 0).
inline __m512i Ridge(__m512i m, __m512i a, __m512i b)
{
    const __m512i up = _mm512_avg_epu16(a, b);
    const __m512i down = _mm512_sub_epi16(up, _mm512_and_si512(_mm512_xor_si512(a, b), _mm512_set1_epi16(1)));
    return _mm512_max_epu16(_mm512_subs_epu16(m, up), _mm512_subs_epu16(down, m));
}

// The near and far tables of the paper test in registers (512 entries; a
// row without the test takes these zeros, which it never looks up).
struct PaperTables {
    Table near, far;
    explicit PaperTables(const u16* table) : near(table), far(table + 256) {}
};
alignas(64) constexpr u16 NoPaperTable[512] = {};

// The 32 pixels from x on (half a word of flags) raised near paper: w where
// none is flagged.
template <int channels>
inline __m512i PaperBlock(const u16* above, const u16* mid, const u16* below, Index reach, Index x, Index pixels,
                          const PaperTables& tables, const Channels& split, const measured::BitWord* near,
                          const measured::BitWord* far, __m512i w)
{
    const auto flags = [x](const measured::BitWord* row) { return static_cast<__mmask32>(row[x / 64] >> (x % 64)); };
    const __mmask32 nearPixels = flags(near), farPixels = static_cast<__mmask32>(flags(far) & ~nearPixels);
    if ((nearPixels | farPixels) == 0)
        return w;
    __m512i contrast[channels];
    for (int r = 0; r < channels; ++r) {
        const Index k = x * channels + 32 * r;
        const __mmask32 m = First32(pixels * channels - 32 * r);
        const __m512i left = _mm512_maskz_loadu_epi16(m, mid + k - reach);
        const __m512i right = _mm512_maskz_loadu_epi16(m, mid + k + reach);
        const __m512i centre = _mm512_maskz_loadu_epi16(m, mid + k);
        const __m512i up = _mm512_maskz_loadu_epi16(m, above + k);
        const __m512i down = _mm512_maskz_loadu_epi16(m, below + k);
        const __m512i across = _mm512_max_epu16(AbsDifference(right, left), AbsDifference(down, up));
        const __m512i ridge = _mm512_max_epu16(Ridge(centre, left, right), Ridge(centre, up, down));
        contrast[r] = _mm512_max_epu16(across, ridge);
    }
    __m512i largest = contrast[0];
    if constexpr (channels == 3)
        largest = _mm512_max_epu16(_mm512_max_epu16(split.Take(0, contrast[0], contrast[1], contrast[2]),
                                                    split.Take(1, contrast[0], contrast[1], contrast[2])),
                                   split.Take(2, contrast[0], contrast[1], contrast[2]));
    const __m512i index = _mm512_srli_epi16(largest, 8);
    w = _mm512_mask_max_epu16(w, nearPixels, w, tables.near.Look(index));
    if (farPixels != 0)
        w = _mm512_mask_max_epu16(w, farPixels, w, tables.far.Look(index));
    return w;
}

template <int channels>
void PaperWeights(const u16* above, const u16* mid, const u16* below, Index reach, Index width, const u16* table,
                  const measured::BitWord* near, const measured::BitWord* far, u16* weight)
{
    const PaperTables tables(table);
    const Channels split;
    for (Index x = 0; x < width; x += 32) {
        const Index pixels = std::min<Index>(32, width - x);
        const __mmask32 m = First32(pixels);
        const __m512i w = _mm512_maskz_loadu_epi16(m, weight + x);
        _mm512_mask_storeu_epi16(
            weight + x, m, PaperBlock<channels>(above, mid, below, reach, x, pixels, tables, split, near, far, w));
    }
}

// The three above in one pass: 32 pixels' weights, then their blend.
template <int channels, typename Sample>
void WeighBlend(const u16* above, const u16* mid, const u16* below, Index reach, Index width, const u16* table,
                const u16* line, const u16* paperTable, const measured::BitWord* near, const measured::BitWord* far,
                const Sample* scan, Sample* out)
{
    const Table look(table);
    const Channels split;
    const PaperTables tables(paperTable != nullptr ? paperTable : NoPaperTable);
    for (Index x = 0; x < width; x += 32) {
        const Index pixels = std::min<Index>(32, width - x);
        __m512i w = EdgeBlock<channels>(above, mid, below, reach, x, pixels, look, split, line);
        if (near != nullptr)
            w = PaperBlock<channels>(above, mid, below, reach, x, pixels, tables, split, near, far, w);
        // A photo's pixels mostly take none of the scan: the low-pass alone.
        const __mmask32 valid = First32(pixels);
        if (_mm512_mask_cmpeq_epi16_mask(valid, w, _mm512_setzero_si512()) == valid) {
            NarrowRow(mid + x * channels, pixels * channels, out + x * channels);
            continue;
        }
        BlendPixels<channels>(scan, mid, w, x, pixels, out);
    }
}

template <typename Sample>
void WeighBlend(const u16* above, const u16* mid, const u16* below, Index reach, Index width, int channels,
                const u16* table, const u16* line, const u16* paperTable, const measured::BitWord* near,
                const measured::BitWord* far, const Sample* scan, u16*, u16*, Sample* out)
{
    if (channels == 1)
        WeighBlend<1>(above, mid, below, reach, width, table, line, paperTable, near, far, scan, out);
    else
        WeighBlend<3>(above, mid, below, reach, width, table, line, paperTable, near, far, scan, out);
}

void PaperWeights(const u16* above, const u16* mid, const u16* below, Index reach, Index width, int channels,
                  const u16* table, const measured::BitWord* near, const measured::BitWord* far, u16*, u16* weight)
{
    if (channels == 1)
        PaperWeights<1>(above, mid, below, reach, width, table, near, far, weight);
    else
        PaperWeights<3>(above, mid, below, reach, width, table, near, far, weight);
}

}  // namespace wide
}  // namespace

namespace measured::avx512 {

const Rows RowTable = {
    wide::BoxAlong,

    wide::BoxDown,
    wide::BoxesDown,
    loops::AddRow,
    loops::WidenPadded,
    loops::WidenPadded,
    wide::BoxAlongBytes,
    Luma8,
    loops::Luma,
    loops::TensorStep,
    wide::LineTests,
    PaperValues8,
    loops::PaperValues<std::uint16_t>,
    LumaValues8,
    loops::LumaValues<std::uint16_t>,
    PaperBytes8,
    loops::PaperBytes<std::uint16_t>,
    LumaBytes8,
    loops::LumaBytes<std::uint16_t>,
    MostLeastDown,
    FlatAlong,
    MostLeastDownBytes,
    FlatAlongBytes,
    WithinReach,
    wide::PaperWeights,
    wide::WeighBlend<std::uint8_t>,
    wide::WeighBlend<std::uint16_t>,
    loops::GateLines,
};

}  // namespace measured::avx512
