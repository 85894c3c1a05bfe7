// The arithmetic of the measured descreen that its plain form and the fast
// form's row loops share: a box mean's rounding, widening and narrowing of
// samples, luminance, the line weight of the gradients' coherence and the
// blend. Float steps are single IEEE operations in the order written; the
// files that use them are built without contraction.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace measured {

// The mean of a box from its sum, rounded. A sum of up to 131 16-bit samples
// is exact in a float and the product is one IEEE rounding, so the mean does
// not depend on where a running sum started.
inline std::uint16_t BoxMean(std::int32_t sum, float reciprocal)
{
    const float scaled = static_cast<float>(sum) * reciprocal;
    return static_cast<std::uint16_t>(static_cast<std::int32_t>(scaled + 0.5f));
}

inline std::uint16_t Widen(std::uint8_t v)
{
    return static_cast<std::uint16_t>(v * 257);
}
inline std::uint16_t Widen(std::uint16_t v)
{
    return v;
}

// round(v / 257), the nearest 8-bit level, for v in 0..65535: the same as
// (v * 255 + 32767) / 65535, checked for every v, without the division.
inline void Narrow(std::uint32_t v, std::uint8_t& out)
{
    out = static_cast<std::uint8_t>((v + 128 - ((v + 128) >> 8)) >> 8);
}
inline void Narrow(std::uint32_t v, std::uint16_t& out)
{
    out = static_cast<std::uint16_t>(v);
}

// The margin samples before and after a row (stride samples of `channels`
// interleaved) repeat its first and last pixel.
inline void RepeatEndPixels(std::uint16_t* row, std::size_t stride, int channels, std::size_t margin)
{
    std::uint16_t* before = row - margin;
    for (std::size_t k = 0; k < margin; ++k) {
        before[k] = row[k % channels];
        row[stride + k] = row[stride - channels + k % channels];
    }
}

// The luminance of a pixel in 8-bit levels, from 16-bit blue, green, red:
// 0..256 (white is 256).
inline std::int16_t Luma(std::uint32_t b, std::uint32_t g, std::uint32_t r)
{
    return static_cast<std::int16_t>((29u * b + 150u * g + 77u * r + 32768u) >> 16);
}

// The line test's ranges of coherence. Windows whose gradients point
// within a cone of at most 45 degrees around the way the screen's own dots
// point theirs take the screen's range; all others the plain one. With
// along = (xx - yy) cos2 + xy sin2x2 (the screen's doubled angle's cosine
// and twice its sine) and spread = (xx - yy)^2 + 4 xy^2, the cosine of the
// doubled angle between the two directions is along / sqrt(spread): within
// the cone where along > 0 and along^2 >= cone2 spread, cone2 the square of
// the cosine of the cone's doubled half-angle (0 for 45 degrees). Both
// ranges are alike where the screen's dots point every way.
struct LineTest {
    float low2 = 0, scale = 0;              // the plain range
    float screenLow2 = 0, screenScale = 0;  // along the screen's direction
    float cos2 = 0, sin2x2 = 0;
    float cone2 = 0;
};

// The spread above of a window whose sums give xx - yy = difference and
// xy = c.
inline float Spread(float difference, float c)
{
    return difference * difference + 4.0f * c * c;
}

// Whether a window with those sums and that spread points the screen's way.
inline bool AlongScreen(float difference, float c, float spread, const LineTest& test)
{
    const float along = difference * test.cos2 + c * test.sin2x2;
    // Both sides always worked out (& rather than &&), so that loops of it vectorise.
    return (along > 0.0f) & (along * along >= test.cone2 * spread);
}

// The scan's blend weight (0..256) where the gradients' window sums are xx,
// yy and xy: it grows with the square of their coherence,
// sqrt((xx - yy)^2 + 4 xy^2) / (xx + yy), from low^2 to low^2 + 256 / scale
// of the range the window's direction takes.
inline int LineWeight(std::int32_t xx, std::int32_t yy, std::int32_t xy, const LineTest& test)
{
    const float a = static_cast<float>(xx), b = static_cast<float>(yy), c = static_cast<float>(xy);
    const float difference = a - b;
    const float spread = Spread(difference, c);
    const float total = (a + b) * (a + b);
    const bool screenWay = AlongScreen(difference, c, spread, test);
    const float low2 = screenWay ? test.screenLow2 : test.low2;
    const float scale = screenWay ? test.screenScale : test.scale;
    const float above = spread - low2 * total;
    const float w = total > 0 ? std::clamp(above / total * scale, 0.0f, 256.0f) : 0.0f;
    return static_cast<int>(w + 0.5f);
}

// low + (scan - low) * weight / 256, rounded; weight in 0..256.
inline int Blend(int scan, int low, int weight)
{
    return low + (((scan - low) * weight + 128) >> 8);
}

}  // namespace measured
