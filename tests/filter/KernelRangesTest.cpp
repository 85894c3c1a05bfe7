// Each of the eight kernels writes exactly its range of the output plane,
// reads nothing outside its input, and does nothing on an empty range.
//
// The input is constant inside the strip (bytes 200, plane elements 1000)
// and 0 in guard zones before and after it, so a read outside the strip
// would show as a wrong value; the output plane is filled with a sentinel,
// guard zones included, so every element a kernel should not write keeps it.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <vector>

#include "filter/Kernels.h"
#include "tests/filter/FilterTestSupport.h"

namespace {

constexpr std::size_t Guard = 64;
constexpr std::int32_t Sentinel = -123456;
constexpr std::uint8_t StripValue = 200;
constexpr std::int32_t PlaneValue = 1000;

using KernelCall = void (*)(const std::uint8_t* strip, const std::int32_t* plane, int W, int R, int dpi300,
                            std::int32_t* out);

struct KernelRange {
    const char* name;
    KernelCall call;
    int firstRow;  // rows firstRow..R-1-rowMargin
    int rowMargin;
    int firstColumn;  // columns firstColumn..W-1-columnMargin
    int columnMargin;
    bool perPixel;  // one element per pixel at y * W + x, else three per pixel
    std::int32_t constantResult;
};

void PrintTo(const KernelRange& k, std::ostream* os)
{
    *os << k.name;
}

// Results on a constant input: a pair average gives the value back, a
// gradient 0, a [1 2 1] sum four times the value.
const KernelRange Kernels[] = {
    {"AverageVertical",
     [](const std::uint8_t* s, const std::int32_t*, int W, int R, int f, std::int32_t* o) {
         plain::AverageVertical(s, W, R, 3, f, o);
     },
     2, 2, 0, 0, false, StripValue},
    {"AverageHorizontal",
     [](const std::uint8_t* s, const std::int32_t*, int W, int R, int f, std::int32_t* o) {
         plain::AverageHorizontal(s, W, R, 3, f, o);
     },
     0, 0, 2, 2, false, StripValue},
    {"GradientVertical",
     [](const std::uint8_t* s, const std::int32_t*, int W, int R, int, std::int32_t* o) {
         plain::GradientVertical(s, W, R, 3, o);
     },
     1, 1, 1, 1, false, 0},
    {"GradientHorizontal",
     [](const std::uint8_t* s, const std::int32_t*, int W, int R, int, std::int32_t* o) {
         plain::GradientHorizontal(s, W, R, 3, o);
     },
     1, 1, 1, 1, false, 0},
    {"GradientVerticalTurbo",
     [](const std::uint8_t* s, const std::int32_t*, int W, int R, int, std::int32_t* o) {
         plain::GradientVerticalTurbo(s, W, R, 3, o);
     },
     1, 1, 1, 1, true, 0},
    {"GradientHorizontalTurbo",
     [](const std::uint8_t* s, const std::int32_t*, int W, int R, int, std::int32_t* o) {
         plain::GradientHorizontalTurbo(s, W, R, 3, o);
     },
     1, 1, 1, 1, true, 0},
    {"SmoothVertical",
     [](const std::uint8_t*, const std::int32_t* p, int W, int R, int, std::int32_t* o) {
         plain::SmoothVertical(p, W, R, 3, o);
     },
     1, 1, 1, 1, false, 4 * PlaneValue},
    {"SmoothHorizontal",
     [](const std::uint8_t*, const std::int32_t* p, int W, int R, int, std::int32_t* o) {
         plain::SmoothHorizontal(p, W, R, 3, o);
     },
     1, 1, 1, 1, false, 4 * PlaneValue},
};

struct StripSize {
    int W;
    int R;
};

// Ordinary strips, and the small ones where some ranges are empty:
// R <= 2 / W <= 2 (gradients, smoothings), R <= 4 (AverageVertical),
// W <= 4 (AverageHorizontal).
const StripSize Sizes[] = {
    {7, 9}, {8, 68}, {5, 5}, {6, 3}, {3, 6}, {3, 3}, {8, 4}, {4, 8},
    {2, 9}, {9, 2},  {1, 7}, {7, 1}, {1, 1}, {0, 6}, {6, 0},
};

class KernelWriteRange : public testing::TestWithParam<KernelRange> {};

TEST_P(KernelWriteRange, WritesExactlyItsRangeAndReadsOnlyTheStrip)
{
    const KernelRange& k = GetParam();
    for (const StripSize size : Sizes)
        for (const int dpi300 : {0, 1}) {
            const int W = size.W;
            const int R = size.R;
            SCOPED_TRACE(testing::Message() << "W=" << W << " R=" << R << " dpi300=" << dpi300);
            const std::size_t samples = static_cast<std::size_t>(3) * W * R;

            std::vector<std::uint8_t> strip(Guard + samples + Guard, 0);
            std::vector<std::int32_t> plane(Guard + samples + Guard, 0);
            for (std::size_t i = 0; i < samples; ++i) {
                strip[Guard + i] = StripValue;
                plane[Guard + i] = PlaneValue;
            }
            std::vector<std::int32_t> out(Guard + samples + Guard, Sentinel);

            k.call(strip.data() + Guard, plane.data() + Guard, W, R, dpi300, out.data() + Guard);

            std::vector<bool> inRange(samples, false);
            for (int y = k.firstRow; y <= R - 1 - k.rowMargin; ++y)
                for (int x = k.firstColumn; x <= W - 1 - k.columnMargin; ++x) {
                    if (k.perPixel)
                        inRange[static_cast<std::size_t>(y) * W + x] = true;
                    else
                        for (int c = 0; c < 3; ++c)
                            inRange[filtertest::SampleIndex(W, y, x, c)] = true;
                }
            for (std::size_t i = 0; i < Guard; ++i) {
                ASSERT_EQ(out[i], Sentinel) << "guard before the plane, element " << i;
                ASSERT_EQ(out[Guard + samples + i], Sentinel) << "guard after the plane, element " << i;
            }
            for (std::size_t i = 0; i < samples; ++i)
                ASSERT_EQ(out[Guard + i], inRange[i] ? k.constantResult : Sentinel) << "element " << i;
        }
}

INSTANTIATE_TEST_SUITE_P(Kernels, KernelWriteRange, testing::ValuesIn(Kernels),
                         [](const testing::TestParamInfo<KernelRange>& info) { return std::string(info.param.name); });

}  // namespace
