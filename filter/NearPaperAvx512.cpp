// The paper test's row loops with AVX-512 (F, BW, VL, VBMI), and the
// luminance, which shares the colour samples' unpacking: 32 pixels at a
// time, their samples taken apart by byte permutes; the most and least down
// the columns and along the row 32 values at a time, or 64 where they are
// bytes, the flat flags straight from the comparisons' masks; the flat rows
// ORed down and spread along the row eight words at a time. Integer lanes
// only, so the plain loops' values.
#include <algorithm>
#include <array>

#include "filter/MeasuredAvx512.h"

namespace {
namespace wide {

// The most and least down the rows, 32 pixels at a time.
void MostLeastDown(const i16* const* rows, int count, Index width, i16* most, i16* least)
{
    for (Index x = 0; x < width; x += 32) {
        const __mmask32 m = First32(width - x);
        __m512i high = _mm512_maskz_loadu_epi16(m, rows[0] + x), low = high;
        for (int k = 1; k < count; ++k) {
            const __m512i v = _mm512_maskz_loadu_epi16(m, rows[k] + x);
            high = _mm512_max_epi16(high, v);
            low = _mm512_min_epi16(low, v);
        }
        _mm512_mask_storeu_epi16(most + x, m, high);
        _mm512_mask_storeu_epi16(least + x, m, low);
    }
}

// Along the row, 32 pixels at a time, their flat flags straight from the
// comparisons' masks. A range of values is at most 1280 (a luminance less
// PaperDark), so any flatness past that is as good as 2048 in 16 bits, and
// one of 0 or less finds nothing flat.
void FlatAlong(const i16* most, const i16* least, Index width, int window, int flatness, i16*, i16*,
               measured::BitWord* flat)
{
    const __m512i limit = _mm512_set1_epi16(static_cast<std::int16_t>(std::clamp(flatness, 0, 2048)));
    for (Index x = 0; x < width; x += 64) {
        measured::BitWord bits = 0;
        for (Index at = x; at < std::min(x + 64, width); at += 32) {
            const __mmask32 m = First32(width - at);
            __m512i high = _mm512_maskz_loadu_epi16(m, most + at), low = _mm512_maskz_loadu_epi16(m, least + at);
            for (int k = 1; k < window; ++k) {
                high = _mm512_max_epi16(high, _mm512_maskz_loadu_epi16(m, most + at + k));
                low = _mm512_min_epi16(low, _mm512_maskz_loadu_epi16(m, least + at + k));
            }
            const __mmask32 light = _mm512_mask_cmpge_epi16_mask(m, low, _mm512_setzero_si512());
            const __mmask32 narrow = _mm512_cmplt_epi16_mask(_mm512_sub_epi16(high, low), limit);
            bits |= static_cast<measured::BitWord>(light & narrow) << (at - x);
        }
        flat[x / 64] = bits;
    }
}

// The same in bytes, 64 pixels at a time; a range of light values fits a
// byte, and so any flatness past 255 is as good as 255.
void MostLeastDownBytes(const u8* const* rows, int count, Index width, u8* most, u8* least)
{
    for (Index x = 0; x < width; x += 64) {
        const __mmask64 m = First64(width - x);
        __m512i high = _mm512_maskz_loadu_epi8(m, rows[0] + x), low = high;
        for (int k = 1; k < count; ++k) {
            const __m512i v = _mm512_maskz_loadu_epi8(m, rows[k] + x);
            high = _mm512_max_epu8(high, v);
            low = _mm512_min_epu8(low, v);
        }
        _mm512_mask_storeu_epi8(most + x, m, high);
        _mm512_mask_storeu_epi8(least + x, m, low);
    }
}

void FlatAlongBytes(const u8* most, const u8* least, Index width, int window, int flatness, u8*, u8*,
                    measured::BitWord* flat)
{
    const __m512i limit = _mm512_set1_epi8(static_cast<char>(std::clamp(flatness, 0, 255)));
    for (Index x = 0; x < width; x += 64) {
        const __mmask64 m = First64(width - x);
        __m512i high = _mm512_maskz_loadu_epi8(m, most + x), low = _mm512_maskz_loadu_epi8(m, least + x);
        for (int k = 1; k < window; ++k) {
            high = _mm512_max_epu8(high, _mm512_maskz_loadu_epi8(m, most + x + k));
            low = _mm512_min_epu8(low, _mm512_maskz_loadu_epi8(m, least + x + k));
        }
        const __mmask64 light = _mm512_mask_test_epi8_mask(m, low, low);
        flat[x / 64] = light & _mm512_cmplt_epu8_mask(_mm512_sub_epi8(high, low), limit);
    }
}

// Eight words at a time: the rows ORed down into a row with zero words
// before and after it, then each spread's moves as loads from those offsets
// and shifts (a shift by 64 gives 0: no carry from a neighbour word).
void WithinReach(const measured::BitWord* const* rows, int count, Index width, int reach, measured::BitWord* out,
                 measured::BitWord* scratch)
{
    const Index words = measured::BitWords(width), pad = reach / 64 + 2, length = words + 2 * pad;
    std::fill_n(scratch, 2 * length, measured::BitWord{0});
    measured::BitWord* from = scratch + pad;
    measured::BitWord* to = from + length;
    for (Index w = 0; w < words; w += 8) {
        const __mmask8 m = static_cast<__mmask8>(First16(words - w));
        __m512i v = _mm512_maskz_loadu_epi64(m, rows[0] + w);
        for (int k = 1; k < count; ++k)
            v = _mm512_or_si512(v, _mm512_maskz_loadu_epi64(m, rows[k] + w));
        _mm512_mask_storeu_epi64(from + w, m, v);
    }
    for (int step = 1, left = reach; left > 0; step *= 2) {
        const int s = std::min(step, left);
        const Index q = s / 64;
        const __m128i bits = _mm_cvtsi32_si128(s % 64), rest = _mm_cvtsi32_si128(64 - s % 64);
        for (Index w = 0; w < words; w += 8) {
            const __mmask8 m = static_cast<__mmask8>(First16(words - w));
            const auto at = [&](Index offset) { return _mm512_maskz_loadu_epi64(m, from + w + offset); };
            const __m512i up = _mm512_or_si512(_mm512_sll_epi64(at(-q), bits), _mm512_srl_epi64(at(-q - 1), rest));
            const __m512i down = _mm512_or_si512(_mm512_srl_epi64(at(q), bits), _mm512_sll_epi64(at(q + 1), rest));
            _mm512_mask_storeu_epi64(to + w, m, _mm512_or_si512(at(0), _mm512_or_si512(up, down)));
        }
        std::swap(from, to);
        left -= s;
    }
    std::copy_n(from, words, out);
    if (width % 64 != 0)
        out[words - 1] &= (measured::BitWord{1} << (width % 64)) - 1;
}

// The blue, green and red samples of 32 pixels (96 bytes, the first n of
// them valid) in the low halves of three registers: byte permutes over two
// registers of the row.
struct Samples8 {
    __m512i blue, green, red;
};

inline Samples8 Load3x32(const std::uint8_t* row, Index n)
{
    static const auto indices = [] {
        std::array<std::array<std::uint8_t, 64>, 3> lanes{};
        for (int c = 0; c < 3; ++c)
            for (int j = 0; j < 64; ++j)
                lanes[c][j] = static_cast<std::uint8_t>(j < 32 ? 3 * j + c : 0);
        return lanes;
    }();
    const __m512i first = _mm512_maskz_loadu_epi8(First64(n), row);
    const __m512i second = _mm512_maskz_loadu_epi8(First64(std::min<Index>(n, 96) - 64), row + 64);
    const auto take = [&](int c) {
        return _mm512_permutex2var_epi8(first, _mm512_loadu_si512(indices[c].data()), second);
    };
    return {take(0), take(1), take(2)};
}

inline __m512i Widened(__m512i bytes)
{
    return _mm512_cvtepu8_epi16(_mm512_castsi512_si256(bytes));
}

// measured::Luma of 8-bit samples widened (v * 257): with t = 29 b + 150 g
// + 77 r (at most 65280), (257 t + 32768) >> 16 is the high half of 257 t
// plus the top bit of its low half.
inline __m512i Luma8(__m512i blue, __m512i green, __m512i red)
{
    const __m512i t = _mm512_add_epi16(_mm512_add_epi16(_mm512_mullo_epi16(blue, _mm512_set1_epi16(29)),
                                                        _mm512_mullo_epi16(green, _mm512_set1_epi16(150))),
                                       _mm512_mullo_epi16(red, _mm512_set1_epi16(77)));
    const __m512i f = _mm512_set1_epi16(257);
    return _mm512_add_epi16(_mm512_mulhi_epu16(t, f), _mm512_srli_epi16(_mm512_mullo_epi16(t, f), 15));
}

void Luma8(const std::uint8_t* row, Index width, int channels, i16* luma)
{
    for (Index x = 0; x < width; x += 32) {
        const __mmask32 m = First32(width - x);
        __m512i v;
        if (channels == 1) {
            v = _mm512_cvtepu8_epi16(_mm256_maskz_loadu_epi8(m, row + x));
        } else {
            const Samples8 s = Load3x32(row + 3 * x, 3 * (width - x));
            v = Luma8(Widened(s.blue), Widened(s.green), Widened(s.red));
        }
        _mm512_mask_storeu_epi16(luma + x, m, v);
    }
}

// The luminance of 32 pixels, and their paper values: the luminance where
// every sample is at least the level (widened: v * 257 = v << 8 | v), in
// 16-bit lanes, or in bytes as luminance less base plus 1, 0 for dark.
template <bool WithLuma, bool InBytes>
inline void LumaValues8(const std::uint8_t* row, Index width, int channels, u16 level, int base, i16* luma,
                        void* values)
{
    const __m512i least = _mm512_set1_epi16(static_cast<std::int16_t>(level));
    const __m512i dark = _mm512_set1_epi16(InBytes ? 0 : measured::PaperDark);
    const __m512i offset = _mm512_set1_epi16(static_cast<std::int16_t>(1 - base));
    for (Index x = 0; x < width; x += 32) {
        const __mmask32 m = First32(width - x);
        __m512i value, lightest;
        if (channels == 1) {
            value = _mm512_cvtepu8_epi16(_mm256_maskz_loadu_epi8(m, row + x));
            lightest = value;
        } else {
            const Samples8 s = Load3x32(row + 3 * x, 3 * (width - x));
            value = Luma8(Widened(s.blue), Widened(s.green), Widened(s.red));
            lightest = Widened(_mm512_min_epu8(_mm512_min_epu8(s.blue, s.green), s.red));
        }
        if constexpr (WithLuma)
            _mm512_mask_storeu_epi16(luma + x, m, value);
        const __m512i widened = _mm512_or_si512(_mm512_slli_epi16(lightest, 8), lightest);
        const __mmask32 light = _mm512_cmpge_epu16_mask(widened, least);
        if constexpr (InBytes) {
            const __m512i bytes = _mm512_mask_blend_epi16(light, dark, _mm512_add_epi16(value, offset));
            _mm256_mask_storeu_epi8(static_cast<std::uint8_t*>(values) + x, m, _mm512_cvtepi16_epi8(bytes));
        } else {
            _mm512_mask_storeu_epi16(static_cast<i16*>(values) + x, m, _mm512_mask_blend_epi16(light, dark, value));
        }
    }
}

void LumaValues8(const std::uint8_t* row, Index width, int channels, u16 level, i16* luma, i16* values)
{
    LumaValues8<true, false>(row, width, channels, level, 0, luma, values);
}

void LumaBytes8(const std::uint8_t* row, Index width, int channels, u16 level, int base, i16* luma, u8* values)
{
    LumaValues8<true, true>(row, width, channels, level, base, luma, values);
}

void PaperBytes8(const std::uint8_t* row, Index width, int channels, u16 level, int base, u8* values)
{
    LumaValues8<false, true>(row, width, channels, level, base, nullptr, values);
}

void PaperValues8(const std::uint8_t* row, Index width, int channels, u16 level, i16* values)
{
    LumaValues8<false, false>(row, width, channels, level, 0, nullptr, values);
}

}  // namespace wide
}  // namespace

namespace measured::avx512 {

void Luma8(const std::uint8_t* row, Index width, int channels, std::int16_t* luma)
{
    wide::Luma8(row, width, channels, luma);
}

void PaperValues8(const std::uint8_t* row, Index width, int channels, std::uint16_t level, std::int16_t* values)
{
    wide::PaperValues8(row, width, channels, level, values);
}

void LumaValues8(const std::uint8_t* row, Index width, int channels, std::uint16_t level, std::int16_t* luma,
                 std::int16_t* values)
{
    wide::LumaValues8(row, width, channels, level, luma, values);
}

void PaperBytes8(const std::uint8_t* row, Index width, int channels, std::uint16_t level, int base,
                 std::uint8_t* values)
{
    wide::PaperBytes8(row, width, channels, level, base, values);
}

void LumaBytes8(const std::uint8_t* row, Index width, int channels, std::uint16_t level, int base, std::int16_t* luma,
                std::uint8_t* values)
{
    wide::LumaBytes8(row, width, channels, level, base, luma, values);
}

void MostLeastDown(const std::int16_t* const* rows, int count, Index width, std::int16_t* most, std::int16_t* least)
{
    wide::MostLeastDown(rows, count, width, most, least);
}

void FlatAlong(const std::int16_t* most, const std::int16_t* least, Index width, int window, int flatness,
               std::int16_t* high, std::int16_t* low, BitWord* flat)
{
    wide::FlatAlong(most, least, width, window, flatness, high, low, flat);
}

void MostLeastDownBytes(const std::uint8_t* const* rows, int count, Index width, std::uint8_t* most,
                        std::uint8_t* least)
{
    wide::MostLeastDownBytes(rows, count, width, most, least);
}

void FlatAlongBytes(const std::uint8_t* most, const std::uint8_t* least, Index width, int window, int flatness,
                    std::uint8_t* high, std::uint8_t* low, BitWord* flat)
{
    wide::FlatAlongBytes(most, least, width, window, flatness, high, low, flat);
}

void WithinReach(const BitWord* const* rows, int count, Index width, int reach, BitWord* out, BitWord* scratch)
{
    wide::WithinReach(rows, count, width, reach, out, scratch);
}

}  // namespace measured::avx512
