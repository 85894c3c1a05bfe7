// Small fixtures for the filter engine tests: strips addressed by (row,
// column, channel), a guard that runs one filter job, and the two passes as
// a table.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "filter/FilterParams.h"
#include "filter/FilterPasses.h"
#include "filter/WeightTables.h"
#include "filter/WorkingPlanes.h"

namespace filtertest {

inline constexpr int Channels = 3;

// Index of sample (y, x, c) in a strip, output buffer or sample-layout plane.
inline std::size_t SampleIndex(int W, int y, int x, int c)
{
    return (static_cast<std::size_t>(y) * W + x) * Channels + c;
}

// One strip of R rows of W three-byte pixels. Extra bytes past 3 * W * R
// (the tail) let a test see writes or reads beyond the strip.
struct Strip {
    int W = 0;
    int R = 0;
    std::vector<std::uint8_t> bytes;

    Strip(int width, int rows, std::uint8_t fill = 0, std::size_t tail = 0)
        : W(width), R(rows), bytes(static_cast<std::size_t>(width) * rows * Channels + tail, fill)
    {
    }
    std::size_t size() const { return static_cast<std::size_t>(W) * R * Channels; }
    std::uint8_t& at(int y, int x, int c) { return bytes[SampleIndex(W, y, x, c)]; }
    std::uint8_t at(int y, int x, int c) const { return bytes[SampleIndex(W, y, x, c)]; }
    std::uint8_t* data() { return bytes.data(); }

    // Sets every channel of every pixel of row y.
    void FillRow(int y, std::uint8_t v)
    {
        for (int x = 0; x < W; ++x)
            for (int c = 0; c < Channels; ++c)
                at(y, x, c) = v;
    }
};

// A strip of pseudo-random bytes over the full 0..255 range.
inline Strip RandomStrip(int W, int R, std::uint32_t seed, std::size_t tail = 0)
{
    Strip strip(W, R, 0, tail);
    std::mt19937 generator(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    for (std::size_t i = 0; i < strip.size(); ++i)
        strip.bytes[i] = static_cast<std::uint8_t>(byte(generator));
    return strip;
}

// Runs one filter job for the length of a scope: InitFilter with the given
// parameters, FreeFilter at the end. FilterParams are restored afterwards.
class FilterJob {
public:
    explicit FilterJob(std::size_t planeElements, FilterParameters params = DefaultFilterParams) : m_saved(FilterParams)
    {
        FilterParams = params;
        m_held = InitFilter(planeElements);
        EXPECT_TRUE(m_held) << "InitFilter(" << planeElements << ") failed";
    }
    ~FilterJob()
    {
        if (m_held)
            FreeFilter();
        FilterParams = m_saved;
    }
    FilterJob(const FilterJob&) = delete;
    FilterJob& operator=(const FilterJob&) = delete;

private:
    FilterParameters m_saved;
    bool m_held = false;
};

// Plane room for any strip of width W up to 68 rows, as the job sizes it.
inline std::size_t PlaneRoomFor(int W)
{
    return static_cast<std::size_t>(W) * 68 * Channels;
}

// Overwrites both tables with one value each, so every blend weight is
// luma * variance whatever the planes hold.
inline void SetUniformTables(std::uint8_t luma, std::uint8_t variance)
{
    std::fill(std::begin(LumaTable), std::end(LumaTable), luma);
    std::fill(std::begin(VarianceTable), std::end(VarianceTable), variance);
}

using PassFunction = void (*)(std::uint8_t*, int, int, int, int, std::uint8_t*);

struct FilterPass {
    const char* name;
    PassFunction run;
};

inline const FilterPass StandardPass{"Standard", FilterStrip};
inline const FilterPass TurboPass{"Turbo", FilterStripTurbo};

inline std::string PassName(const testing::TestParamInfo<FilterPass>& info)
{
    return info.param.name;
}

// Runs a pass over a strip into an output buffer of the same shape.
inline void RunPass(const FilterPass& pass, Strip& strip, Strip& output, int dpi300 = 0)
{
    pass.run(strip.data(), strip.W, strip.R, Channels, dpi300, output.data());
}

}  // namespace filtertest
