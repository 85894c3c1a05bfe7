// The measured descreen's row loops with AVX-512 (F, BW, VL, VBMI): prefix
// sums scanned in registers, 16 lanes at a time, and the edge weights with
// the channels taken apart by word permutes and the weight table held in
// registers; the other loops are the plain ones, which the compiler
// vectorises for this level. Integer lanes and the same single float
// operations as the plain loops, so the same values.
#include <immintrin.h>

#include "filter/MeasuredRowLoops.h"
#include "filter/MeasuredRows.h"

namespace {
namespace wide {

using loops::i32;
using loops::u16;
using loops::u32;
using measured::Index;

// Masks of the first n lanes (none for n <= 0).
inline __mmask16 First16(Index n)
{
    return n >= 16 ? __mmask16(0xFFFF) : n <= 0 ? __mmask16(0) : static_cast<__mmask16>((1u << n) - 1);
}
inline __mmask32 First32(Index n)
{
    return n >= 32 ? ~__mmask32{0} : n <= 0 ? __mmask32{0} : static_cast<__mmask32>((1u << n) - 1);
}

// x with its lanes moved up by n, zeros below.
template <int n>
inline __m512i ShiftUp(__m512i x)
{
    return _mm512_alignr_epi32(x, _mm512_setzero_si512(), 16 - n);
}

// Running sums of 16 lanes, each lane's own chain every `step` lanes, added
// to the running sums so far: carry holds them in the top `step` lanes.
template <int step>
inline __m512i Scan(__m512i x, __m512i carry)
{
    x = _mm512_add_epi32(x, ShiftUp<step>(x));
    x = _mm512_add_epi32(x, ShiftUp<2 * step>(x));
    x = _mm512_add_epi32(x, ShiftUp<4 * step>(x));
    if constexpr (step == 1)
        x = _mm512_add_epi32(x, ShiftUp<8>(x));
    // Lane i's chain ended in the previous 16 lanes at lane 16 - step + i % step.
    const __m512i last = step == 1 ? _mm512_set1_epi32(15)
                                   : _mm512_setr_epi32(13, 14, 15, 13, 14, 15, 13, 14, 15, 13, 14, 15, 13, 14, 15, 13);
    return _mm512_add_epi32(x, _mm512_permutexvar_epi32(last, carry));
}

template <int step, typename Load>
inline void PrefixScan(Index count, u32* prefix, Load load)
{
    for (int c = 0; c < step; ++c)
        prefix[c] = 0;
    __m512i carry = _mm512_setzero_si512();
    for (Index k = 0; k < count; k += 16) {
        const __mmask16 m = First16(count - k);
        carry = Scan<step>(load(k, m), carry);
        _mm512_mask_storeu_epi32(prefix + step + k, m, carry);
    }
}

void PrefixSums(const u16* in, Index count, int step, u32* prefix)
{
    const auto load = [in](Index k, __mmask16 m) { return _mm512_cvtepu16_epi32(_mm256_maskz_loadu_epi16(m, in + k)); };
    if (step == 1)
        PrefixScan<1>(count, prefix, load);
    else
        PrefixScan<3>(count, prefix, load);
}

void PrefixSums32(const u32* in, Index count, u32* prefix)
{
    PrefixScan<1>(count, prefix, [in](Index k, __mmask16 m) { return _mm512_maskz_loadu_epi32(m, in + k); });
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

template <int channels>
void EdgeWeights(const u16* above, const u16* mid, const u16* below, Index reach, Index width, const u16* table,
                 const u16* line, u16* weight)
{
    const Table look(table);
    const Channels split;
    for (Index x = 0; x < width; x += 32) {
        const Index pixels = std::min<Index>(32, width - x);
        __m512i contrast[channels];
        for (int r = 0; r < channels; ++r) {
            const Index k = x * channels + 32 * r;
            const __mmask32 m = First32(pixels * channels - 32 * r);
            const __m512i across = AbsDifference(_mm512_maskz_loadu_epi16(m, mid + k + reach),
                                                 _mm512_maskz_loadu_epi16(m, mid + k - reach));
            const __m512i along =
                AbsDifference(_mm512_maskz_loadu_epi16(m, below + k), _mm512_maskz_loadu_epi16(m, above + k));
            contrast[r] = _mm512_max_epu16(across, along);
        }
        __m512i largest = contrast[0];
        if constexpr (channels == 3)
            largest = _mm512_max_epu16(_mm512_max_epu16(split.Take(0, contrast[0], contrast[1], contrast[2]),
                                                        split.Take(1, contrast[0], contrast[1], contrast[2])),
                                       split.Take(2, contrast[0], contrast[1], contrast[2]));
        __m512i w = look.Look(_mm512_srli_epi16(largest, 8));
        const __mmask32 m = First32(pixels);
        if (line != nullptr)
            w = _mm512_max_epu16(w, _mm512_maskz_loadu_epi16(m, line + x));
        _mm512_mask_storeu_epi16(weight + x, m, w);
    }
}

void EdgeWeights(const u16* above, const u16* mid, const u16* below, Index reach, Index width, int channels,
                 const u16* table, const u16* line, u16*, u16* weight)
{
    if (channels == 1)
        EdgeWeights<1>(above, mid, below, reach, width, table, line, weight);
    else
        EdgeWeights<3>(above, mid, below, reach, width, table, line, weight);
}

}  // namespace wide
}  // namespace

namespace measured::avx512 {

const Rows RowTable = {
    wide::PrefixSums,
    wide::PrefixSums32,
    loops::WindowMeans,
    loops::BoxDown,
    loops::AddRow,
    loops::WidenPadded,
    loops::WidenPadded,
    loops::Luma,
    loops::Luma,
    loops::TensorStep,
    loops::LineWeights,
    wide::EdgeWeights,
    loops::Blend<std::uint8_t>,
    loops::Blend<std::uint16_t>,
};

}  // namespace measured::avx512
