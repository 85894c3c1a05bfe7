// SmoothVertical and SmoothHorizontal: the undivided [1 2 1] sum of a plane
// along the columns or along the rows, per channel.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "filter/Kernels.h"
#include "tests/filter/FilterTestSupport.h"

namespace {

using filtertest::SampleIndex;

struct SmoothCase {
    const char* label;
    int W;
    int R;
    std::function<std::int32_t(int y, int x, int c)> input;
    // Expected sums at rows 1..R-2, columns 1..W-2.
    std::function<std::int32_t(int y, int x, int c)> vertical;
    std::function<std::int32_t(int y, int x, int c)> horizontal;
};

constexpr std::int32_t FullWeight = 255 * 255;  // the largest blend weight a plane may hold

// "Quadratic": (c+1)(y^2 + 1000 x^2). Along the columns
// (y-1)^2 + 2y^2 + (y+1)^2 = 4y^2 + 2 and the x part counts 4 times; along the
// rows likewise 1000 ((x-1)^2 + 2x^2 + (x+1)^2) = 1000 (4x^2 + 2).
// "Edge rows": only rows 0 and R-1 are nonzero, so the vertical sum sees
// them at rows 1 and R-2 and the horizontal sum never does; "Edge columns"
// the other way round.
const SmoothCase SmoothCases[] = {
    {"quadratic", 6, 6, [](int y, int x, int c) { return (c + 1) * (y * y + 1000 * x * x); },
     [](int y, int x, int c) { return (c + 1) * (4 * y * y + 2 + 4000 * x * x); },
     [](int y, int x, int c) { return (c + 1) * (4 * y * y + 4000 * x * x + 2000); }},
    {"edge rows", 5, 6, [](int y, int, int c) { return y == 0   ? FullWeight - c
                                                       : y == 5 ? 3000 + c
                                                                : 0; },
     [](int y, int, int c) { return y == 1   ? FullWeight - c
                                    : y == 4 ? 3000 + c
                                             : 0; },
     [](int, int, int) { return 0; }},
    {"edge columns", 6, 5, [](int, int x, int c) { return x == 0   ? FullWeight - c
                                                          : x == 5 ? 3000 + c
                                                                   : 0; },
     [](int, int, int) { return 0; },
     [](int, int x, int c) { return x == 1   ? FullWeight - c
                                    : x == 4 ? 3000 + c
                                             : 0; }},
    {"largest weights everywhere", 4, 4, [](int, int, int) { return FullWeight; },
     [](int, int, int) { return 4 * FullWeight; }, [](int, int, int) { return 4 * FullWeight; }},
    {"zero plane", 5, 5, [](int, int, int) { return 0; }, [](int, int, int) { return 0; },
     [](int, int, int) { return 0; }},
};

class Smooth : public testing::TestWithParam<SmoothCase> {};

TEST_P(Smooth, SumsTheThreeNeighboursWithTheMiddleTwice)
{
    const SmoothCase& s = GetParam();
    const std::size_t samples = static_cast<std::size_t>(3) * s.W * s.R;
    std::vector<std::int32_t> plane(samples);
    for (int y = 0; y < s.R; ++y)
        for (int x = 0; x < s.W; ++x)
            for (int c = 0; c < 3; ++c)
                plane[SampleIndex(s.W, y, x, c)] = s.input(y, x, c);
    std::vector<std::int32_t> vertical(samples, -1);
    std::vector<std::int32_t> horizontal(samples, -1);
    plain::SmoothVertical(plane.data(), s.W, s.R, 3, vertical.data());
    plain::SmoothHorizontal(plane.data(), s.W, s.R, 3, horizontal.data());
    for (int y = 1; y <= s.R - 2; ++y)
        for (int x = 1; x <= s.W - 2; ++x)
            for (int c = 0; c < 3; ++c) {
                SCOPED_TRACE(testing::Message() << "y=" << y << " x=" << x << " c=" << c);
                EXPECT_EQ(vertical[SampleIndex(s.W, y, x, c)], s.vertical(y, x, c));
                EXPECT_EQ(horizontal[SampleIndex(s.W, y, x, c)], s.horizontal(y, x, c));
            }
}

INSTANTIATE_TEST_SUITE_P(Kernels, Smooth, testing::ValuesIn(SmoothCases),
                         [](const testing::TestParamInfo<SmoothCase>& info) {
                             std::string name;
                             for (const char* p = info.param.label; *p; ++p)
                                 name += *p == ' ' ? '_' : *p;
                             return name;
                         });

}  // namespace
