// The fused passes' row loops with AVX2: 32 samples per step, held as bytes
// or as 16 unsigned 16-bit lanes per register (the bounds that make 16 bits
// enough are in RowKernels.h). The weight tables are looked up by byte
// shuffles, or a long variance table gathered from its 32-bit entries
// (RowTables). What is left at the end of a row, fewer than 32 samples,
// goes through the plain loops.
#include <immintrin.h>

#include "filter/RowKernelLoops.h"
#include "filter/RowKernels.h"

namespace {
namespace wide {

using u8 = std::uint8_t;
using u16 = std::uint16_t;
using Index = std::ptrdiff_t;

constexpr Index Step = 32;

inline __m256i Load(const void* p)
{
    return _mm256_loadu_si256(static_cast<const __m256i*>(p));
}

inline void Store(void* p, __m256i v)
{
    _mm256_storeu_si256(static_cast<__m256i*>(p), v);
}

// 16 bytes at p as 16-bit lanes.
inline __m256i Widen(const u8* p)
{
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

inline __m256i WidenLow(__m256i bytes)
{
    return _mm256_cvtepu8_epi16(_mm256_castsi256_si128(bytes));
}

inline __m256i WidenHigh(__m256i bytes)
{
    return _mm256_cvtepu8_epi16(_mm256_extracti128_si256(bytes, 1));
}

// Two registers of 16-bit lanes, each 0..255, back to 32 bytes in order.
inline __m256i Narrow(__m256i low, __m256i high)
{
    return _mm256_permute4x64_epi64(_mm256_packus_epi16(low, high), 0xD8);
}

// table[index] for 16 indices in 16-bit lanes, as 16-bit lanes.
inline __m256i Gather(const int* table, __m256i index)
{
    const __m256i low = _mm256_i32gather_epi32(table, _mm256_cvtepu16_epi32(_mm256_castsi256_si128(index)), 4);
    const __m256i high = _mm256_i32gather_epi32(table, _mm256_cvtepu16_epi32(_mm256_extracti128_si256(index, 1)), 4);
    return _mm256_permute4x64_epi64(_mm256_packus_epi32(low, high), 0xD8);
}

// A byte table of up to 512 entries looked up by 32 indices at once: rows
// of 16 entries in registers (in both halves, as a byte shuffle works per
// half), each shuffled by the indices' low nibble, and the row chosen by
// the rest of the index. Quicker than gathers where those are slow (AMD
// before Zen 3); the cost grows with the rows.
constexpr int MaxShuffleRows = 32;

class ShuffleTable {
public:
    // The table's first `size` entries; whole rows are read from it.
    ShuffleTable(const u8* table, int size) : rows_((size + 15) / 16), last_(size - 1)
    {
        for (int i = 0; i < rows_; ++i)
            row_[i] = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table + 16 * i)));
    }

    // 32 byte indices below the size.
    __m256i Bytes(__m256i index) const
    {
        const __m256i nibble = _mm256_set1_epi8(0x0F);
        return Look(_mm256_and_si256(index, nibble), _mm256_and_si256(_mm256_srli_epi16(index, 4), nibble));
    }

    // 32 indices in two registers of 16-bit lanes; those past the last
    // entry take the last.
    __m256i Words(__m256i a, __m256i b) const
    {
        const __m256i last = _mm256_set1_epi16(static_cast<short>(last_)), nibble = _mm256_set1_epi16(0x0F);
        a = _mm256_min_epu16(a, last);
        b = _mm256_min_epu16(b, last);
        return Look(Narrow(_mm256_and_si256(a, nibble), _mm256_and_si256(b, nibble)),
                    Narrow(_mm256_srli_epi16(a, 4), _mm256_srli_epi16(b, 4)));
    }

private:
    __m256i Look(__m256i low, __m256i row) const
    {
        __m256i found = _mm256_shuffle_epi8(row_[0], low);
        for (int i = 1; i < rows_; ++i)
            found = _mm256_blendv_epi8(found, _mm256_shuffle_epi8(row_[i], low),
                                       _mm256_cmpeq_epi8(row, _mm256_set1_epi8(static_cast<char>(i))));
        return found;
    }

    int rows_, last_;
    __m256i row_[MaxShuffleRows];
};

// The variance table for 32 indices in two registers of 16-bit lanes: by
// shuffles where the table settles within MaxShuffleRows rows (the default
// parameters' does within 28), else by gathers.
class VarianceTable {
public:
    explicit VarianceTable(const RowTables& t)
        : shuffled_(t.varianceSettled < 16 * MaxShuffleRows), wide_(t.varianceWide.data()),
          table_(t.bytes.variance.data(), shuffled_ ? t.varianceSettled + 1 : 1)
    {
    }

    __m256i Look(__m256i a, __m256i b) const
    {
        return shuffled_ ? table_.Words(a, b) : Narrow(Gather(wide_, a), Gather(wide_, b));
    }

private:
    bool shuffled_;
    const int* wide_;
    ShuffleTable table_;
};

// (a + b) >> 1 per byte: the rounded-up mean minus the bit it rounded.
inline __m256i MeanDown(__m256i a, __m256i b)
{
    return _mm256_sub_epi8(_mm256_avg_epu8(a, b), _mm256_and_si256(_mm256_xor_si256(a, b), _mm256_set1_epi8(1)));
}

// (a * w + (65535 - w) * s) >> 16 exactly, as in the AVX-512 loops:
// s + high - borrow, where w d = high * 65536 + low with d = a - s, the signed
// high product taking w as w - 65536 when w >= 32768, and borrow = low < s.
inline __m256i Blend(__m256i s, __m256i a, __m256i w)
{
    const __m256i d = _mm256_sub_epi16(a, s);
    const __m256i high = _mm256_add_epi16(_mm256_mulhi_epi16(w, d), _mm256_and_si256(_mm256_srai_epi16(w, 15), d));
    const __m256i low = _mm256_mullo_epi16(w, d);
    // All ones where s <= low, that is where nothing is borrowed.
    const __m256i noBorrow = _mm256_cmpeq_epi16(_mm256_min_epu16(low, s), s);
    const __m256i borrowed = _mm256_sub_epi16(_mm256_add_epi16(s, high), _mm256_set1_epi16(1));
    return _mm256_sub_epi16(borrowed, noBorrow);
}

template <int s>
inline __m256i GradientAt(const u8* above, const u8* below)
{
    const __m256i belowSum = _mm256_add_epi16(_mm256_add_epi16(Widen(below - s), Widen(below)), Widen(below + s));
    const __m256i aboveSum = _mm256_add_epi16(_mm256_add_epi16(Widen(above - s), Widen(above)), Widen(above + s));
    return _mm256_abs_epi16(_mm256_sub_epi16(belowSum, aboveSum));
}

template <int s>
void GradientAcross(const u8* above, const u8* below, u16* g, Index first, Index end)
{
    Index k = first;
    for (; k + Step <= end; k += Step) {
        Store(g + k, GradientAt<s>(above + k, below + k));
        Store(g + k + 16, GradientAt<s>(above + k + 16, below + k + 16));
    }
    loops::GradientAcross<s>(above, below, g, k, end);
}

void WeighSmoothed(const RowTables& t, const u16* g0, const u16* g1, const u16* g2, u8* aw, Index first, Index end)
{
    const VarianceTable variance(t);
    Index k = first;
    for (; k + Step <= end; k += Step) {
        __m256i indices[2];
        for (int half = 0; half < 2; ++half) {
            const Index at = k + 16 * half;
            const __m256i smoothed =
                _mm256_add_epi16(_mm256_add_epi16(Load(g0 + at), Load(g2 + at)), _mm256_slli_epi16(Load(g1 + at), 1));
            indices[half] = _mm256_srli_epi16(smoothed, 2);
        }
        Store(aw + k, variance.Look(indices[0], indices[1]));
    }
    loops::WeighSmoothed(t, g0, g1, g2, aw, k, end);
}

void SumRows(const u8* r0, const u8* r1, const u8* r2, u16* v, Index first, Index end)
{
    Index k = first;
    for (; k + Step <= end; k += Step)
        for (int half = 0; half < 2; ++half) {
            const Index at = k + 16 * half;
            Store(v + at, _mm256_add_epi16(_mm256_add_epi16(Widen(r0 + at), Widen(r1 + at)), Widen(r2 + at)));
        }
    loops::SumRows(r0, r1, r2, v, k, end);
}

template <int s>
void WeighAlong(const RowTables& t, const u16* v, u8* aw, Index first, Index end)
{
    const VarianceTable variance(t);
    Index k = first;
    for (; k + Step <= end; k += Step) {
        __m256i indices[2];
        for (int half = 0; half < 2; ++half) {
            const u16* at = v + k + 16 * half;
            const __m256i here = Load(at);
            const __m256i left = _mm256_abs_epi16(_mm256_sub_epi16(here, Load(at - 2 * s)));
            const __m256i middle = _mm256_abs_epi16(_mm256_sub_epi16(Load(at + s), Load(at - s)));
            const __m256i right = _mm256_abs_epi16(_mm256_sub_epi16(Load(at + 2 * s), here));
            const __m256i smoothed = _mm256_add_epi16(_mm256_add_epi16(left, right), _mm256_slli_epi16(middle, 1));
            indices[half] = _mm256_srli_epi16(smoothed, 2);
        }
        Store(aw + k, variance.Look(indices[0], indices[1]));
    }
    loops::WeighAlong<s>(t, v, aw, k, end);
}

// 32 samples toward their candidates, under activity weight times the
// luminance weight of the sample as read.
inline void BlendBlock(const ShuffleTable& luma, const u8* s, const u8* read, __m256i candidate, const u8* aw, u8* out)
{
    const __m256i samples = Load(s);
    const __m256i weights = Load(aw);
    const __m256i lumaWeights = luma.Bytes(Load(read));
    const __m256i low =
        Blend(WidenLow(samples), WidenLow(candidate), _mm256_mullo_epi16(WidenLow(weights), WidenLow(lumaWeights)));
    const __m256i high =
        Blend(WidenHigh(samples), WidenHigh(candidate), _mm256_mullo_epi16(WidenHigh(weights), WidenHigh(lumaWeights)));
    Store(out, Narrow(low, high));
}

void BlendAcross(const RowTables& t, const u8* s, const u8* read, const u8* up, const u8* down, const u8* aw, u8* out,
                 Index first, Index end)
{
    const ShuffleTable luma(t.bytes.luma.data(), LumaTableSize);
    Index k = first;
    for (; k + Step <= end; k += Step)
        BlendBlock(luma, s + k, read + k, MeanDown(Load(up + k), Load(down + k)), aw + k, out + k);
    loops::BlendAcross(t, s, read, up, down, aw, out, k, end);
}

void BlendAlong(const RowTables& t, const u8* s, const u8* read, const u8* aw, Index d, u8* out, Index first, Index end)
{
    const ShuffleTable luma(t.bytes.luma.data(), LumaTableSize);
    Index k = first;
    for (; k + Step <= end; k += Step)
        BlendBlock(luma, s + k, read + k, MeanDown(Load(s + k - d), Load(s + k + d)), aw + k, out + k);
    loops::BlendAlong(t, s, read, aw, d, out, k, end);
}

// Shuffle that takes byte f(j) of a 16-byte source into byte j, or zero where f(j) < 0.
template <typename F>
inline __m128i Shuffle(F f)
{
    alignas(16) signed char index[16];
    for (int j = 0; j < 16; ++j)
        index[j] = static_cast<signed char>(f(j));
    return _mm_load_si128(reinterpret_cast<const __m128i*>(index));
}

// 16 pixels (48 bytes) per step: red bytes 2, 5, ..., 47, from three 16-byte parts.
void TakeRed(const u8* row, u8* red, Index pixels)
{
    __m128i pick[3];
    for (int part = 0; part < 3; ++part)
        pick[part] = Shuffle([part](int j) {
            const int at = 3 * j + 2 - 16 * part;
            return at >= 0 && at < 16 ? at : -1;
        });
    Index x = 0;
    for (; x + 16 <= pixels; x += 16) {
        const u8* p = row + 3 * x;
        __m128i reds = _mm_setzero_si128();
        for (int part = 0; part < 3; ++part)
            reds = _mm_or_si128(
                reds, _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * part)), pick[part]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(red + x), reds);
    }
    loops::TakeRed(row + 3 * x, red + x, pixels - x);
}

// 16 pixels per step become 48 samples: sample byte j is pixel j / 3.
void SpreadPixels(const u8* perPixel, u8* perSample, Index pixels)
{
    __m128i spread[3];
    for (int part = 0; part < 3; ++part)
        spread[part] = Shuffle([part](int j) { return (16 * part + j) / 3; });
    Index x = 0;
    for (; x + 16 <= pixels; x += 16) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(perPixel + x));
        for (int part = 0; part < 3; ++part)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(perSample + 3 * x + 16 * part),
                             _mm_shuffle_epi8(p, spread[part]));
    }
    loops::SpreadPixels(perPixel + x, perSample + 3 * x, pixels - x);
}

}  // namespace wide
}  // namespace

namespace avx2 {

const RowKernels RowKernelTable = {
    wide::GradientAcross<3>, wide::GradientAcross<1>, wide::WeighSmoothed, wide::SumRows, wide::WeighAlong<3>,
    wide::WeighAlong<1>,     wide::BlendAcross,       wide::BlendAlong,    wide::TakeRed, wide::SpreadPixels,
};

}  // namespace avx2
