// What the measured descreen's AVX-512 row loops (MeasuredRowsAvx512.cpp,
// NearPaperAvx512.cpp) share: include only from files built for AVX-512.
// The helpers have internal linkage, a copy in each such file, as
// MeasuredRowLoops.h's loops do.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "filter/MeasuredRowLoops.h"
#include "filter/MeasuredRows.h"

namespace {
namespace wide {

using loops::i16;
using loops::i32;
using loops::u16;
using loops::u32;
using loops::u8;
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
inline __mmask64 First64(Index n)
{
    return n >= 64 ? ~__mmask64{0} : n <= 0 ? __mmask64{0} : (__mmask64{1} << n) - 1;
}

// Masked loads are slow on some cores: a load with every lane in takes a
// plain one. The same arguments as the masked load's.
inline __m512i LoadLongs(__mmask16 m, const void* p)
{
    return m == __mmask16(0xFFFF) ? _mm512_loadu_si512(p) : _mm512_maskz_loadu_epi32(m, p);
}

}  // namespace wide
}  // namespace

// The paper test's loops and the luminance, in NearPaperAvx512.cpp.
namespace measured::avx512 {

void Luma8(const std::uint8_t* row, Index width, int channels, std::int16_t* luma);
void PaperValues8(const std::uint8_t* row, Index width, int channels, std::uint16_t level, std::int16_t* values);
void LumaValues8(const std::uint8_t* row, Index width, int channels, std::uint16_t level, std::int16_t* luma,
                 std::int16_t* values);
void PaperBytes8(const std::uint8_t* row, Index width, int channels, std::uint16_t level, int base,
                 std::uint8_t* values);
void LumaBytes8(const std::uint8_t* row, Index width, int channels, std::uint16_t level, int base, std::int16_t* luma,
                std::uint8_t* values);
void MostLeastDown(const std::int16_t* const* rows, int count, Index width, std::int16_t* most, std::int16_t* least);
void FlatAlong(const std::int16_t* most, const std::int16_t* least, Index width, int window, int flatness,
               std::int16_t* high, std::int16_t* low, BitWord* flat);
void MostLeastDownBytes(const std::uint8_t* const* rows, int count, Index width, std::uint8_t* most,
                        std::uint8_t* least);
void FlatAlongBytes(const std::uint8_t* most, const std::uint8_t* least, Index width, int window, int flatness,
                    std::uint8_t* high, std::uint8_t* low, BitWord* flat);
void WithinReach(const BitWord* const* rows, int count, Index width, int reach, BitWord* out, BitWord* scratch);

}  // namespace measured::avx512
