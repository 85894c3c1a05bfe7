// The row layout conversions: plain loops over the pixels, the common
// colour kinds in loops of their own.
#include "formats/RowAdapters.h"

#include <cstring>
#include <immintrin.h>

namespace formats {

namespace {

// Red, green, blue samples to blue, green, red, or back: the commonest
// conversion, a plain loop and, where the CPU has AVX2, byte shuffles (three
// times as fast as what the compiler makes of the loop). The AVX2 form is
// chosen at the call, not by the loader: a resolver that the loader runs
// would run before a sanitizer's runtime is ready.
[[gnu::always_inline]] inline void SwapRedAndBlue8Loop(const std::uint8_t* __restrict from, std::size_t pixels,
                                                       std::uint8_t* __restrict to)
{
    // Bytes 10, 20, 30 become 30, 20, 10, and a second pass restores them. __restrict promises
    // that the two buffers do not overlap, so this must not be used in place.
    for (std::size_t i = 0; i < pixels; ++i, from += 3, to += 3) {
        to[0] = from[2];
        to[1] = from[1];
        to[2] = from[0];
    }
}

[[gnu::always_inline]] inline void SwapRedAndBlue16Loop(const std::uint8_t* __restrict from, std::size_t pixels,
                                                        std::uint8_t* __restrict to)
{
    // Moves each 16-bit sample as a pair of bytes in their existing order, so neither alignment
    // nor endianness matters.
    for (std::size_t i = 0; i < pixels; ++i, from += 6, to += 6) {
        to[0] = from[4];
        to[1] = from[5];
        to[2] = from[2];
        to[3] = from[3];
        to[4] = from[0];
        to[5] = from[1];
    }
}

void SwapRedAndBlue8Plain(const std::uint8_t* from, std::size_t pixels, std::uint8_t* to)
{
    SwapRedAndBlue8Loop(from, pixels, to);
}

// 24 bytes at a time: two groups of 12 bytes (four pixels of 8
// bits or two of 16) are loaded as 16 each and shuffled within their lanes,
// and exactly their 12 bytes stored, so nothing past what is swapped is
// written (and a row may even be swapped in place). The loads read 4 bytes
// past the groups, which the loop keeps within the row.
[[gnu::target("avx2")]] inline std::size_t SwapGroupsAvx2(const std::uint8_t* from, std::size_t bytes,
                                                          std::uint8_t* to, __m256i order)
{
    const __m128i twelve = _mm_setr_epi32(-1, -1, -1, 0);
    std::size_t at = 0;
    for (; at + 28 <= bytes; at += 24) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at + 12));
        const __m256i swapped = _mm256_shuffle_epi8(_mm256_set_m128i(high, low), order);
        _mm_maskstore_epi32(reinterpret_cast<int*>(to + at), twelve, _mm256_castsi256_si128(swapped));
        _mm_maskstore_epi32(reinterpret_cast<int*>(to + at + 12), twelve, _mm256_extracti128_si256(swapped, 1));
    }
    return at;
}

[[gnu::target("avx2")]] void SwapRedAndBlue8Avx2(const std::uint8_t* from, std::size_t pixels, std::uint8_t* to)
{
    const __m256i order = _mm256_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 12, 13, 14, 15, 2, 1, 0, 5, 4, 3, 8,
                                           7, 6, 11, 10, 9, 12, 13, 14, 15);
    const std::size_t done = SwapGroupsAvx2(from, 3 * pixels, to, order) / 3;
    SwapRedAndBlue8Loop(from + 3 * done, pixels - done, to + 3 * done);
}

void SwapRedAndBlue16Plain(const std::uint8_t* from, std::size_t pixels, std::uint8_t* to)
{
    SwapRedAndBlue16Loop(from, pixels, to);
}

[[gnu::target("avx2")]] void SwapRedAndBlue16Avx2(const std::uint8_t* from, std::size_t pixels, std::uint8_t* to)
{
    const __m256i order = _mm256_setr_epi8(4, 5, 2, 3, 0, 1, 10, 11, 8, 9, 6, 7, 12, 13, 14, 15, 4, 5, 2, 3, 0, 1, 10,
                                           11, 8, 9, 6, 7, 12, 13, 14, 15);
    const std::size_t done = SwapGroupsAvx2(from, 6 * pixels, to, order) / 6;
    SwapRedAndBlue16Loop(from + 6 * done, pixels - done, to + 6 * done);
}

// Takes b as bytes a sample: 1 picks the 8-bit loops, anything else the 16-bit ones. The swap is
// its own inverse, so it serves both directions.
void SwapRedAndBlue(int b, const std::uint8_t* from, std::size_t pixels, std::uint8_t* to)
{
    // Asked once, at the first call, and remembered for later ones.
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (b == 1)
        (avx2 ? SwapRedAndBlue8Avx2 : SwapRedAndBlue8Plain)(from, pixels, to);
    else
        (avx2 ? SwapRedAndBlue16Avx2 : SwapRedAndBlue16Plain)(from, pixels, to);
}

}  // namespace

PixelKind PixelKindOf(const ImageInfo& info)
{
    // Any extra sample counts here, not just alpha, so that it travels through the aside row and
    // comes back.
    return {info.ColourChannels(), info.extra != ExtraSample::None, static_cast<int>(info.BytesPerSample())};
}

// Plain RGB takes the fast swap; grey and pixels with an extra sample go through the loop. It
// works on single bytes, so kind.bytesPerSample must be 1. Without an extra sample, aside is not
// touched.
void NativeToClassic(const PixelKind& kind, const std::uint8_t* native, std::size_t pixels, std::uint8_t* bgr,
                     std::uint8_t* aside)
{
    if (!kind.extra && kind.colourChannels == 3) {
        SwapRedAndBlue(1, native, pixels, bgr);
        return;
    }
    const std::size_t step = kind.NativeBytesPerPixel();
    for (std::size_t i = 0; i < pixels; ++i, native += step, bgr += 3) {
        if (kind.colourChannels == 1) {
            bgr[0] = bgr[1] = bgr[2] = native[0];
        } else {
            bgr[0] = native[2];
            bgr[1] = native[1];
            bgr[2] = native[0];
        }
        // The extra sample follows the colours, at index 1 for grey and 3 for RGB. Only here does
        // aside advance, so its samples stay packed one after another.
        if (kind.extra)
            *aside++ = native[kind.colourChannels];
    }
}

// Undoes NativeToClassic for the same kind. An aside row is read only if the kind has an extra
// sample, and it must then hold one byte for each pixel.
void ClassicToNative(const PixelKind& kind, const std::uint8_t* bgr, const std::uint8_t* aside, std::size_t pixels,
                     std::uint8_t* native)
{
    if (!kind.extra && kind.colourChannels == 3) {
        SwapRedAndBlue(1, bgr, pixels, native);
        return;
    }
    const std::size_t step = kind.NativeBytesPerPixel();
    for (std::size_t i = 0; i < pixels; ++i, native += step, bgr += 3) {
        // Reading one channel is enough only while the three are equal; a filter that let them
        // drift apart would lose the other two here.
        if (kind.colourChannels == 1) {
            native[0] = bgr[0];
        } else {
            native[0] = bgr[2];
            native[1] = bgr[1];
            native[2] = bgr[0];
        }
        if (kind.extra)
            native[kind.colourChannels] = *aside++;
    }
}

namespace {

// One sample of b bytes from one place to another, whatever the alignment.
inline void CopySample(std::uint8_t* to, const std::uint8_t* from, int b)
{
    // Copying bytewise avoids reading a std::uint16_t through a pointer that may be odd. b must be
    // 1 or 2.
    to[0] = from[0];
    if (b == 2)
        to[1] = from[1];
}

}  // namespace

// Without an extra sample, grey is already in the measured layout and is copied whole, and RGB
// needs only the swap. The loop handles pixels whose extra sample must be split off.
void NativeToMeasured(const PixelKind& kind, const std::uint8_t* native, std::size_t pixels, std::uint8_t* samples,
                      std::uint8_t* aside)
{
    const int b = kind.bytesPerSample;
    if (!kind.extra && kind.colourChannels == 1) {
        std::memcpy(samples, native, pixels * b);
        return;
    }
    if (!kind.extra) {
        SwapRedAndBlue(b, native, pixels, samples);
        return;
    }
    const std::size_t step = kind.NativeBytesPerPixel();
    for (std::size_t i = 0; i < pixels; ++i, native += step) {
        if (kind.colourChannels == 1) {
            CopySample(samples, native, b);
            samples += b;
        } else {
            // For 16-bit RGB with an extra sample, b is 2 and step is 8: blue comes from byte 4,
            // green from 2 and red from 0, and the extra sample from byte 6 goes to aside.
            CopySample(samples, native + 2 * b, b);
            CopySample(samples + b, native + b, b);
            CopySample(samples + 2 * b, native, b);
            samples += 3 * b;
        }
        if (kind.extra) {
            CopySample(aside, native + kind.colourChannels * b, b);
            aside += b;
        }
    }
}

// The mirror of NativeToMeasured, with the same shortcuts. Both must be given the same kind, or
// the steps through samples and aside no longer match what was stored.
void MeasuredToNative(const PixelKind& kind, const std::uint8_t* samples, const std::uint8_t* aside, std::size_t pixels,
                      std::uint8_t* native)
{
    const int b = kind.bytesPerSample;
    if (!kind.extra && kind.colourChannels == 1) {
        std::memcpy(native, samples, pixels * b);
        return;
    }
    if (!kind.extra) {
        SwapRedAndBlue(b, samples, pixels, native);
        return;
    }
    const std::size_t step = kind.NativeBytesPerPixel();
    for (std::size_t i = 0; i < pixels; ++i, native += step) {
        if (kind.colourChannels == 1) {
            CopySample(native, samples, b);
            samples += b;
        } else {
            // The first measured sample is blue, which belongs third in the native pixel; red goes
            // from third to first.
            CopySample(native + 2 * b, samples, b);
            CopySample(native + b, samples + b, b);
            CopySample(native, samples + 2 * b, b);
            samples += 3 * b;
        }
        if (kind.extra) {
            CopySample(native + kind.colourChannels * b, aside, b);
            aside += b;
        }
    }
}

}  // namespace formats
