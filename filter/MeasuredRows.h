// The per-row loops of the measured descreen's fast form, one table per
// level (plain C++, AVX2, AVX-512), and the arithmetic they share with the
// plain form.
//
// Every loop gives the plain form's values exactly: sums are integers (box
// sums below 2^24, tensor sums kept modulo 2^32 as the plain form keeps
// them), and the float steps, a box mean's rounding and the coherence
// weight, are the same single IEEE operations in the same order, without
// contraction, lane by lane.
#pragma once

#include <cstddef>
#include <cstdint>

#include "filter/FilterForm.h"
#include "filter/MeasuredArithmetic.h"

namespace measured {

using Index = std::ptrdiff_t;

// A loop may read this many elements past the end of a row it reads (never
// past one it writes): the rows handed to BoxAlong and LineTests have them.
inline constexpr Index RowSlack = 16;

// Rows of flags, a bit a pixel: pixel x is bit x % 64 of word x / 64, and
// the bits past the row's last pixel are 0.
using BitWord = std::uint64_t;
inline constexpr Index BitWords(Index width)
{
    return (width + 63) / 64;
}
inline bool BitOf(const BitWord* row, Index x)
{
    return ((row[x / 64] >> (x % 64)) & 1) != 0;
}

// A bit row of width pixels with room to spread by reach: a zero word more
// than reach / 64 at each end.
inline constexpr Index SpreadScratch(Index width, int reach)
{
    return BitWords(width) + 2 * (reach / 64 + 2);
}

// The paper test's values fit bytes where a light pixel's luminance is at
// least this: luminances of 2 to 256, less 1, and 0 for the rest.
inline constexpr int MinPaperBase = 2;

// A luminance that no pixel light at this 16-bit level is below: Luma of a
// pixel all at the level, and a grey pixel's high byte, are at least that.
inline constexpr int PaperBase(std::uint16_t level)
{
    return level >> 8;
}

// The paper test's value of a pixel that is not light in every channel:
// below every luminance by more than any flatness, so that no window
// holding it counts as paper.
inline constexpr std::int16_t PaperDark = -1024;

struct Rows {
    // A box along a row of `step` interleaved channels: out[k] = BoxMean(in[k]
    // + in[k + step] + ... + in[k + (window - 1) step]) for k in [0, count);
    // scratch: count + window * step elements.
    using BoxAlong = void (*)(const std::uint16_t* in, Index count, int window, int step, float reciprocal,
                              std::uint32_t* scratch, std::uint16_t* out);
    // One step of a box down the columns: s = sums[k] + enter[k];
    // out[k] = BoxMean(s); sums[k] = s - leave[k].
    using BoxDown = void (*)(std::int32_t* sums, const std::uint16_t* enter, const std::uint16_t* leave,
                             float reciprocal, std::uint16_t* out, Index count);
    // The three boxes down the columns in one walk along the row, each a
    // BoxDown step: box b's sums sums[b], the row leaving it leave[b], its
    // reciprocal reciprocals[b]; enter enters the first box, and box b's
    // result, out[b], enters box b + 1.
    using BoxesDown = void (*)(std::int32_t* const* sums, const std::uint16_t* enter, const std::uint16_t* const* leave,
                               const float* reciprocals, std::uint16_t* const* out, Index count);
    // sums[k] += row[k].
    using AddRow = void (*)(std::int32_t* sums, const std::uint16_t* row, Index count);
    // A row widened to 16 bits, its first and last pixels repeated `reach`
    // times before and after it: out holds (width + 2 reach) * channels.
    using WidenPadded8 = void (*)(const std::uint8_t* row, Index width, int channels, Index reach, std::uint16_t* out);
    using WidenPadded16 = void (*)(const std::uint16_t* row, Index width, int channels, Index reach,
                                   std::uint16_t* out);
    // The first box along a row of bytes: BoxAlong over the row as
    // WidenPadded8 widens and pads it, for count = (width + 2 reach - window
    // + 1) * channels; padded: scratch of (width + 2 reach) * channels +
    // RowSlack elements, scratch as BoxAlong's.
    using BoxAlongBytes = void (*)(const std::uint8_t* row, Index width, int channels, Index reach, int window,
                                   float reciprocal, std::uint16_t* padded, std::uint32_t* scratch, std::uint16_t* out);
    // luma[x] = Luma of pixel x (grey: its high byte), x in [0, width): 0..256.
    using Luma8 = void (*)(const std::uint8_t* row, Index width, int channels, std::int16_t* luma);
    using Luma16 = void (*)(const std::uint16_t* row, Index width, int channels, std::int16_t* luma);
    // The gradient products of a luminance row (its neighbours above and
    // below, each row with its end pixels repeated once, index -1 and width
    // valid) added to the column sums xx, yy, xy, and those of an older row
    // taken away (old == nullptr: none). gx = mid[x+1] - mid[x-1],
    // gy = below[x] - above[x]; sums modulo 2^32.
    using TensorStep = void (*)(const std::int16_t* const* rows, const std::int16_t* const* old, std::uint32_t* xx,
                                std::uint32_t* yy, std::uint32_t* xy, Index width);
    // The line test of a row from the gradient products' sums down the
    // columns xx, yy, xy (modulo 2^32), each with window / 2 + 1 elements
    // before the row and window / 2 after it: with a, b, c their sums over
    // [x - window / 2, x + window / 2], line[x] = LineWeight(a, b, c) and,
    // where way is not nullptr, way[x] = 1 where they point the screen's way
    // (AlongScreen), else 0. scratch: 3 (width + window + RowSlack)
    // elements.
    using LineTests = void (*)(const std::uint32_t* xx, const std::uint32_t* yy, const std::uint32_t* xy, Index width,
                               int window, const LineTest& test, std::uint16_t* line, std::uint8_t* way,
                               std::uint32_t* scratch);
    // The paper test's steps (NearPaper.h). values[x] = Luma of pixel x
    // where every sample of it is at least level (16-bit), else PaperDark.
    using PaperValues8 = void (*)(const std::uint8_t* row, Index width, int channels, std::uint16_t level,
                                  std::int16_t* values);
    using PaperValues16 = void (*)(const std::uint16_t* row, Index width, int channels, std::uint16_t level,
                                   std::int16_t* values);
    // Both of the above from one row: Luma into luma, PaperValues into values.
    using LumaValues8 = void (*)(const std::uint8_t* row, Index width, int channels, std::uint16_t level,
                                 std::int16_t* luma, std::int16_t* values);
    using LumaValues16 = void (*)(const std::uint16_t* row, Index width, int channels, std::uint16_t level,
                                  std::int16_t* luma, std::int16_t* values);
    // The same values in bytes, where base, a luminance that no light pixel
    // is below, is at least 2 (MinPaperBase): a light pixel's luminance less
    // base, plus 1, at most 255; 0 for one that is not light.
    using PaperBytes8 = void (*)(const std::uint8_t* row, Index width, int channels, std::uint16_t level, int base,
                                 std::uint8_t* values);
    using PaperBytes16 = void (*)(const std::uint16_t* row, Index width, int channels, std::uint16_t level, int base,
                                  std::uint8_t* values);
    using LumaBytes8 = void (*)(const std::uint8_t* row, Index width, int channels, std::uint16_t level, int base,
                                std::int16_t* luma, std::uint8_t* values);
    using LumaBytes16 = void (*)(const std::uint16_t* row, Index width, int channels, std::uint16_t level, int base,
                                 std::int16_t* luma, std::uint8_t* values);
    // most[x] and least[x]: the most and least of rows[0..count-1][x].
    using MostLeastDown = void (*)(const std::int16_t* const* rows, int count, Index width, std::int16_t* most,
                                   std::int16_t* least);
    // Bit x of flat (BitWords(width) words) set where the least of
    // least[x - window / 2 .. x + window / 2] is a luminance (at least 0) and
    // the most of most[] there less than flatness above it; most and least
    // hold window / 2 elements before and after the row; high and low:
    // scratch of width.
    using FlatAlong = void (*)(const std::int16_t* most, const std::int16_t* least, Index width, int window,
                               int flatness, std::int16_t* high, std::int16_t* low, BitWord* flat);
    // The same over values in bytes, light where the least is at least 1.
    using MostLeastDownBytes = void (*)(const std::uint8_t* const* rows, int count, Index width, std::uint8_t* most,
                                        std::uint8_t* least);
    using FlatAlongBytes = void (*)(const std::uint8_t* most, const std::uint8_t* least, Index width, int window,
                                    int flatness, std::uint8_t* high, std::uint8_t* low, BitWord* flat);
    // An output row's weights and blend, in one: weight[x] =
    // max(table[largest >> 8], line[x]) (line may be nullptr), largest the
    // most over the pixel's channels of |mid[k + reach] - mid[k - reach]|
    // and |below[k] - above[k]| (mid, the low-pass row, holds reach samples
    // before and after the row); raised as PaperWeights raises it where near
    // (nullptr: no paper test; its table paperTable); then out[k] =
    // Narrow(Blend(Widen(scan[k]), mid[k], weight[pixel of k])). contrast
    // and weight: scratch of width * channels and width.
    using WeighBlend8 = void (*)(const std::uint16_t* above, const std::uint16_t* mid, const std::uint16_t* below,
                                 Index reach, Index width, int channels, const std::uint16_t* table,
                                 const std::uint16_t* line, const std::uint16_t* paperTable, const BitWord* near,
                                 const BitWord* far, const std::uint8_t* scan, std::uint16_t* contrast,
                                 std::uint16_t* weight, std::uint8_t* out);
    using WeighBlend16 = void (*)(const std::uint16_t* above, const std::uint16_t* mid, const std::uint16_t* below,
                                  Index reach, Index width, int channels, const std::uint16_t* table,
                                  const std::uint16_t* line, const std::uint16_t* paperTable, const BitWord* near,
                                  const BitWord* far, const std::uint16_t* scan, std::uint16_t* contrast,
                                  std::uint16_t* weight, std::uint16_t* out);
    // out = the OR of rows[0..count-1] spread along the row by reach: each
    // set bit sets every bit within reach of it on the row of width pixels.
    // scratch: 2 SpreadScratch(width, reach) words.
    using WithinReach = void (*)(const BitWord* const* rows, int count, Index width, int reach, BitWord* out,
                                 BitWord* scratch);
    // The weights near paper (NearPaper.h), flags in bit rows: weight[x] =
    // max(weight[x], table[part + largest ridge contrast of the pixel >> 8])
    // where pixel x is near paper (part 0) or, not that, within the far
    // reach (part 256); contrast: scratch of width * channels.
    using PaperWeights = void (*)(const std::uint16_t* above, const std::uint16_t* mid, const std::uint16_t* below,
                                  Index reach, Index width, int channels, const std::uint16_t* table,
                                  const BitWord* near, const BitWord* far, std::uint16_t* contrast,
                                  std::uint16_t* weight);
    // line[x] = min(line[x], table[largest >> 8]) where way[x], largest the
    // most over the pixel's channels of the larger of the edge contrast (as
    // for WeighBlend) and the ridge, half of |2 mid[k] - mid[k - reach] -
    // mid[k + reach]| or of |2 mid[k] - above[k] - below[k]|; contrast:
    // scratch of width * channels.
    using GateLines = void (*)(const std::uint16_t* above, const std::uint16_t* mid, const std::uint16_t* below,
                               Index reach, Index width, int channels, const std::uint16_t* table,
                               const std::uint8_t* way, std::uint16_t* contrast, std::uint16_t* line);

    BoxAlong boxAlong;
    BoxDown boxDown;
    BoxesDown boxesDown;
    AddRow addRow;
    WidenPadded8 widenPadded8;
    WidenPadded16 widenPadded16;
    BoxAlongBytes boxAlongBytes;
    Luma8 luma8;
    Luma16 luma16;
    TensorStep tensorStep;
    LineTests lineTests;
    PaperValues8 paperValues8;
    PaperValues16 paperValues16;
    LumaValues8 lumaValues8;
    LumaValues16 lumaValues16;
    PaperBytes8 paperBytes8;
    PaperBytes16 paperBytes16;
    LumaBytes8 lumaBytes8;
    LumaBytes16 lumaBytes16;
    MostLeastDown mostLeastDown;
    FlatAlong flatAlong;
    MostLeastDownBytes mostLeastDownBytes;
    FlatAlongBytes flatAlongBytes;
    WithinReach withinReach;
    PaperWeights paperWeights;
    WeighBlend8 weighBlend8;
    WeighBlend16 weighBlend16;
    GateLines gateLines;
};

// The table of a fast form (Portable, Avx2 or Avx512); nullptr for Plain.
const Rows* RowsFor(FilterForm form);

namespace portable {
extern const Rows RowTable;
}
namespace avx2 {
extern const Rows RowTable;
}
namespace avx512 {
extern const Rows RowTable;
}

}  // namespace measured
