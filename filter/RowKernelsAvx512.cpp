// The fused passes' row loops with AVX-512 (F, BW, VL, VBMI): 64 samples per
// step, held as bytes or as 32 unsigned 16-bit lanes (the bounds that make
// 16 bits enough are in RowKernels.h). The table look-ups are byte permutes
// over registers loaded with the filter's whole byte tables (RowTables).
#include <immintrin.h>

#include "filter/RowKernels.h"

namespace {
namespace wide {

using u8 = std::uint8_t;
using u16 = std::uint16_t;
using Index = std::ptrdiff_t;

constexpr Index Step = 64;

// Blocks of 64 indices from first to end; the last, shorter one is masked.
template <typename Body>
inline void ForEachBlock(Index first, Index end, Body body)
{
    Index k = first;
    for (; k + Step <= end; k += Step)
        body.template operator()<true>(k, ~__mmask64{0});
    if (k < end)
        body.template operator()<false>(k, (__mmask64{1} << (end - k)) - 1);
}

template <bool Full>
inline __m512i LoadBytes(const u8* p, __mmask64 m)
{
    return Full ? _mm512_loadu_si512(p) : _mm512_maskz_loadu_epi8(m, p);
}

template <bool Full>
inline void StoreBytes(u8* p, __mmask64 m, __m512i v)
{
    if (Full)
        _mm512_storeu_si512(p, v);
    else
        _mm512_mask_storeu_epi8(p, m, v);
}

template <bool Full>
inline __m512i LoadWords(const u16* p, __mmask32 m)
{
    return Full ? _mm512_loadu_si512(p) : _mm512_maskz_loadu_epi16(m, p);
}

template <bool Full>
inline void StoreWords(u16* p, __mmask32 m, __m512i v)
{
    if (Full)
        _mm512_storeu_si512(p, v);
    else
        _mm512_mask_storeu_epi16(p, m, v);
}

inline __mmask32 LowHalf(__mmask64 m)
{
    return static_cast<__mmask32>(m);
}

inline __mmask32 HighHalf(__mmask64 m)
{
    return static_cast<__mmask32>(m >> 32);
}

// Bytes 0..31 and 32..63 of a register as 16-bit lanes.
inline __m512i WidenLow(__m512i bytes)
{
    return _mm512_cvtepu8_epi16(_mm512_castsi512_si256(bytes));
}

inline __m512i WidenHigh(__m512i bytes)
{
    return _mm512_cvtepu8_epi16(_mm512_extracti64x4_epi64(bytes, 1));
}

// Two registers of 16-bit lanes, each 0..255, back to 64 bytes.
inline __m512i Narrow(__m512i low, __m512i high)
{
    return _mm512_inserti64x4(_mm512_zextsi256_si512(_mm512_cvtepi16_epi8(low)), _mm512_cvtepi16_epi8(high), 1);
}

// (a + b) >> 1 per byte: the rounded-up mean minus the bit it rounded.
inline __m512i MeanDown(__m512i a, __m512i b)
{
    const __m512i roundedUp = _mm512_avg_epu8(a, b);
    return _mm512_sub_epi8(roundedUp, _mm512_and_si512(_mm512_xor_si512(a, b), _mm512_set1_epi8(1)));
}

// (a * w + (65535 - w) * s) >> 16 in 16-bit lanes, exactly. The sum is
// 65536 s - s + w d with d = a - s, so the result is s + floor((w d - s) / 65536).
// w d = high * 65536 + low (low = 0..65535), where high comes from the signed
// high product: w is taken there as w - 65536 when w >= 32768, which takes d
// once too little. high is within -254..254, and subtracting s from low
// borrows exactly when low < s.
inline __m512i Blend(__m512i s, __m512i a, __m512i w)
{
    const __m512i d = _mm512_sub_epi16(a, s);
    const __m512i signedHigh = _mm512_mulhi_epi16(w, d);
    const __m512i high = _mm512_mask_add_epi16(signedHigh, _mm512_movepi16_mask(w), signedHigh, d);
    const __m512i low = _mm512_mullo_epi16(w, d);
    const __mmask32 borrow = _mm512_cmplt_epu16_mask(low, s);
    const __m512i sum = _mm512_add_epi16(s, high);
    return _mm512_mask_sub_epi16(sum, borrow, sum, _mm512_set1_epi16(1));
}

// Byte j of the result is byte f(j) of the source, for the permutes below.
template <typename F>
inline __m512i ByteIndices(F f)
{
    alignas(64) u8 index[64];
    for (int j = 0; j < 64; ++j)
        index[j] = static_cast<u8>(f(j));
    return _mm512_load_si512(index);
}

// The luma table over 64 sample bytes: two 128-entry halves, chosen by bit 7.
class LumaLookup {
public:
    explicit LumaLookup(const RowTables& t)
    {
        for (int j = 0; j < 4; ++j)
            table_[j] = _mm512_loadu_si512(t.bytes.luma.data() + 64 * j);
    }
    __m512i operator()(__m512i samples) const
    {
        const __m512i low = _mm512_permutex2var_epi8(table_[0], samples, table_[1]);
        const __m512i high = _mm512_permutex2var_epi8(table_[2], samples, table_[3]);
        return _mm512_mask_blend_epi8(_mm512_movepi8_mask(samples), low, high);
    }

private:
    __m512i table_[4];
};

// The variance table over 64 indices 0..767, given as two registers of 16-bit
// lanes. The low bytes of the indices are packed into one register (their low
// 7 bits pick an entry within a 128-entry block) and their high bytes into
// another; bits 7, 8 and 9 then choose among the six blocks. The result is
// the 64 weights as bytes.
class VarianceLookup {
public:
    explicit VarianceLookup(const RowTables& t)
        : lowBytes_(ByteIndices([](int j) { return 2 * j; })), highBytes_(ByteIndices([](int j) { return 2 * j + 1; }))
    {
        for (int j = 0; j < 12; ++j)
            table_[j] = _mm512_loadu_si512(t.bytes.variance.data() + 64 * j);
    }
    __m512i operator()(__m512i first32, __m512i last32) const
    {
        const __m512i low = _mm512_permutex2var_epi8(first32, lowBytes_, last32);
        const __m512i high = _mm512_permutex2var_epi8(first32, highBytes_, last32);
        __m512i block[6];
        for (int j = 0; j < 6; ++j)
            block[j] = _mm512_permutex2var_epi8(table_[2 * j], low, table_[2 * j + 1]);
        const __mmask64 bit7 = _mm512_movepi8_mask(low);
        const __mmask64 bit8 = _mm512_test_epi8_mask(high, _mm512_set1_epi8(1));
        const __mmask64 bit9 = _mm512_test_epi8_mask(high, _mm512_set1_epi8(2));
        const __m512i below256 = _mm512_mask_blend_epi8(bit7, block[0], block[1]);
        const __m512i below512 = _mm512_mask_blend_epi8(bit7, block[2], block[3]);
        const __m512i above512 = _mm512_mask_blend_epi8(bit7, block[4], block[5]);
        return _mm512_mask_blend_epi8(bit9, _mm512_mask_blend_epi8(bit8, below256, below512), above512);
    }

private:
    __m512i lowBytes_;
    __m512i highBytes_;
    __m512i table_[12];
};

void WeighSmoothed(const RowTables& t, const u16* g0, const u16* g1, const u16* g2, u8* aw, Index first, Index end)
{
    const VarianceLookup variance(t);
    ForEachBlock(first, end, [&]<bool Full>(Index k, __mmask64 m) {
        __m512i index[2];
        for (int half = 0; half < 2; ++half) {
            const Index at = k + 32 * half;
            const __mmask32 hm = half == 0 ? LowHalf(m) : HighHalf(m);
            const __m512i smoothed =
                _mm512_add_epi16(_mm512_add_epi16(LoadWords<Full>(g0 + at, hm), LoadWords<Full>(g2 + at, hm)),
                                 _mm512_slli_epi16(LoadWords<Full>(g1 + at, hm), 1));
            index[half] = _mm512_srli_epi16(smoothed, 2);
        }
        StoreBytes<Full>(aw + k, m, variance(index[0], index[1]));
    });
}

template <int s>
void WeighAlong(const RowTables& t, const u16* v, u8* aw, Index first, Index end)
{
    const VarianceLookup variance(t);
    ForEachBlock(first, end, [&]<bool Full>(Index k, __mmask64 m) {
        __m512i index[2];
        for (int half = 0; half < 2; ++half) {
            const Index at = k + 32 * half;
            const __mmask32 hm = half == 0 ? LowHalf(m) : HighHalf(m);
            const __m512i back2 = LoadWords<Full>(v + at - 2 * s, hm);
            const __m512i back1 = LoadWords<Full>(v + at - s, hm);
            const __m512i here = LoadWords<Full>(v + at, hm);
            const __m512i ahead1 = LoadWords<Full>(v + at + s, hm);
            const __m512i ahead2 = LoadWords<Full>(v + at + 2 * s, hm);
            const __m512i left = _mm512_abs_epi16(_mm512_sub_epi16(here, back2));
            const __m512i middle = _mm512_abs_epi16(_mm512_sub_epi16(ahead1, back1));
            const __m512i right = _mm512_abs_epi16(_mm512_sub_epi16(ahead2, here));
            const __m512i smoothed = _mm512_add_epi16(_mm512_add_epi16(left, right), _mm512_slli_epi16(middle, 1));
            index[half] = _mm512_srli_epi16(smoothed, 2);
        }
        StoreBytes<Full>(aw + k, m, variance(index[0], index[1]));
    });
}

// |(b[-s] + b[0] + b[s]) - (a[-s] + a[0] + a[s])| over 32 lanes at p.
template <int s, bool Full>
inline __m512i GradientAt(const u8* above, const u8* below, __mmask32 m)
{
    const auto widen = [m](const u8* p) {
        return _mm512_cvtepu8_epi16(Full ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))
                                         : _mm256_maskz_loadu_epi8(m, p));
    };
    const __m512i belowSum = _mm512_add_epi16(_mm512_add_epi16(widen(below - s), widen(below)), widen(below + s));
    const __m512i aboveSum = _mm512_add_epi16(_mm512_add_epi16(widen(above - s), widen(above)), widen(above + s));
    return _mm512_abs_epi16(_mm512_sub_epi16(belowSum, aboveSum));
}

template <int s>
void GradientAcross(const u8* above, const u8* below, u16* g, Index first, Index end)
{
    ForEachBlock(first, end, [&]<bool Full>(Index k, __mmask64 m) {
        StoreWords<Full>(g + k, LowHalf(m), GradientAt<s, Full>(above + k, below + k, LowHalf(m)));
        StoreWords<Full>(g + k + 32, HighHalf(m), GradientAt<s, Full>(above + k + 32, below + k + 32, HighHalf(m)));
    });
}

void SumRows(const u8* r0, const u8* r1, const u8* r2, u16* v, Index first, Index end)
{
    ForEachBlock(first, end, [&]<bool Full>(Index k, __mmask64 m) {
        const __m512i a = LoadBytes<Full>(r0 + k, m);
        const __m512i b = LoadBytes<Full>(r1 + k, m);
        const __m512i c = LoadBytes<Full>(r2 + k, m);
        StoreWords<Full>(v + k, LowHalf(m), _mm512_add_epi16(_mm512_add_epi16(WidenLow(a), WidenLow(b)), WidenLow(c)));
        StoreWords<Full>(v + k + 32, HighHalf(m),
                         _mm512_add_epi16(_mm512_add_epi16(WidenHigh(a), WidenHigh(b)), WidenHigh(c)));
    });
}

// The blend shared by both directions: sample s toward candidate a under
// activity weight aw times the luminance weight of the sample as read.
template <bool Full>
inline void BlendBlock(const LumaLookup& luma, __m512i s, __m512i read, __m512i candidate, __m512i aw, u8* out,
                       __mmask64 m)
{
    const __m512i lw = luma(read);
    const __m512i low = Blend(WidenLow(s), WidenLow(candidate), _mm512_mullo_epi16(WidenLow(aw), WidenLow(lw)));
    const __m512i high = Blend(WidenHigh(s), WidenHigh(candidate), _mm512_mullo_epi16(WidenHigh(aw), WidenHigh(lw)));
    StoreBytes<Full>(out, m, Narrow(low, high));
}

void BlendAcross(const RowTables& t, const u8* s, const u8* read, const u8* up, const u8* down, const u8* aw, u8* out,
                 Index first, Index end)
{
    const LumaLookup luma(t);
    ForEachBlock(first, end, [&]<bool Full>(Index k, __mmask64 m) {
        const __m512i candidate = MeanDown(LoadBytes<Full>(up + k, m), LoadBytes<Full>(down + k, m));
        BlendBlock<Full>(luma, LoadBytes<Full>(s + k, m), LoadBytes<Full>(read + k, m), candidate,
                         LoadBytes<Full>(aw + k, m), out + k, m);
    });
}

void BlendAlong(const RowTables& t, const u8* s, const u8* read, const u8* aw, Index d, u8* out, Index first, Index end)
{
    const LumaLookup luma(t);
    ForEachBlock(first, end, [&]<bool Full>(Index k, __mmask64 m) {
        const __m512i candidate = MeanDown(LoadBytes<Full>(s + k - d, m), LoadBytes<Full>(s + k + d, m));
        BlendBlock<Full>(luma, LoadBytes<Full>(s + k, m), LoadBytes<Full>(read + k, m), candidate,
                         LoadBytes<Full>(aw + k, m), out + k, m);
    });
}

// 32 pixels (96 bytes) per step: their red bytes 2, 5, ..., 95.
void TakeRed(const u8* row, u8* red, Index pixels)
{
    const __m512i reds = ByteIndices([](int j) { return (3 * j + 2) & 127; });
    Index x = 0;
    // Whole 128-byte loads while the row is long enough, masked ones at its end.
    for (; 3 * x + 128 <= 3 * pixels; x += 32) {
        const u8* p = row + 3 * x;
        const __m512i first = _mm512_loadu_si512(p);
        const __m512i second = _mm512_loadu_si512(p + 64);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(red + x),
                            _mm512_castsi512_si256(_mm512_permutex2var_epi8(first, reds, second)));
    }
    for (; x < pixels; x += 32) {
        const Index left = pixels - x < 32 ? pixels - x : 32;
        const u8* p = row + 3 * x;
        const Index bytes = 3 * left;
        const __mmask64 m1 = bytes >= 64 ? ~__mmask64{0} : (__mmask64{1} << bytes) - 1;
        const __mmask64 m2 = bytes > 64 ? (__mmask64{1} << (bytes - 64)) - 1 : 0;
        const __m512i first = _mm512_maskz_loadu_epi8(m1, p);
        const __m512i second = _mm512_maskz_loadu_epi8(m2, p + 64);
        _mm512_mask_storeu_epi8(red + x, (__mmask64{1} << left) - 1, _mm512_permutex2var_epi8(first, reds, second));
    }
}

// 32 pixels per step become 96 samples: byte j of the samples is pixel j / 3.
void SpreadPixels(const u8* perPixel, u8* perSample, Index pixels)
{
    const __m512i firstThird = ByteIndices([](int j) { return j / 3; });
    const __m512i lastThird = ByteIndices([](int j) { return (64 + j) / 3; });
    Index x = 0;
    for (; x + 32 <= pixels; x += 32) {
        const __m512i p = _mm512_zextsi256_si512(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(perPixel + x)));
        u8* out = perSample + 3 * x;
        _mm512_storeu_si512(out, _mm512_permutexvar_epi8(firstThird, p));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 64),
                            _mm512_castsi512_si256(_mm512_permutexvar_epi8(lastThird, p)));
    }
    const Index left = pixels - x;
    if (left > 0) {
        const __m512i p = _mm512_maskz_loadu_epi8((__mmask64{1} << left) - 1, perPixel + x);
        u8* out = perSample + 3 * x;
        const Index bytes = 3 * left;
        const __mmask64 m1 = bytes >= 64 ? ~__mmask64{0} : (__mmask64{1} << bytes) - 1;
        const __mmask64 m2 = bytes > 64 ? (__mmask64{1} << (bytes - 64)) - 1 : 0;
        _mm512_mask_storeu_epi8(out, m1, _mm512_permutexvar_epi8(firstThird, p));
        _mm512_mask_storeu_epi8(out + 64, m2, _mm512_permutexvar_epi8(lastThird, p));
    }
}

}  // namespace wide
}  // namespace

namespace avx512 {

const RowKernels RowKernelTable = {
    wide::GradientAcross<3>, wide::GradientAcross<1>, wide::WeighSmoothed, wide::SumRows, wide::WeighAlong<3>,
    wide::WeighAlong<1>,     wide::BlendAcross,       wide::BlendAlong,    wide::TakeRed, wide::SpreadPixels,
};

}  // namespace avx512
