// Small fixtures for the filter engine tests: strips addressed by (row,
// column, channel), weight tables made to order, and the two passes in every
// form this CPU runs, each through a filter made for the strip at hand.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "filter/ClassicFilter.h"
#include "filter/WeightTables.h"

// How a form shows in test listings.
inline void PrintTo(FilterForm form, std::ostream* os)
{
    *os << FilterFormName(form);
}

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

// Both tables one value each, so every blend weight is luma * variance
// whatever the working memory holds.
inline WeightTables UniformTables(std::uint8_t luma, std::uint8_t variance)
{
    WeightTables tables;
    tables.luma.fill(luma);
    tables.variance.fill(variance);
    return tables;
}

inline WeightTables StartTables()
{
    return BuildWeightTables(DefaultFilterParams);
}

// One of the two passes in one form.
struct FilterPass {
    const char* name;  // "Standard" or "Turbo"
    bool turbo;
    FilterForm form;
};

inline void PrintTo(const FilterPass& pass, std::ostream* os)
{
    *os << pass.name << " " << FilterFormName(pass.form);
}

// The forms this CPU runs: the plain reference and the fused levels, which
// must give the same bytes.
inline std::vector<FilterForm> SupportedForms()
{
    std::vector<FilterForm> forms;
    for (const FilterForm form : AllFilterForms)
        if (FilterFormSupported(form))
            forms.push_back(form);
    return forms;
}

// Both passes in every form this CPU runs.
inline std::vector<FilterPass> EveryPass()
{
    std::vector<FilterPass> passes;
    for (const FilterForm form : SupportedForms()) {
        passes.push_back({"Standard", false, form});
        passes.push_back({"Turbo", true, form});
    }
    return passes;
}

inline std::string PassName(const FilterPass& pass)
{
    return std::string(pass.name) + "_" + FilterFormName(pass.form);
}

inline std::string PassCaseName(const testing::TestParamInfo<FilterPass>& info)
{
    return PassName(info.param);
}

// A filter for strips of the strip's width and at most its rows, so that the
// sanitizers see any access past the memory a strip needs.
inline ClassicFilter FilterFor(const FilterPass& pass, const WeightTables& tables, const Strip& strip,
                               bool dpi300 = false)
{
    return ClassicFilter(tables, dpi300, pass.turbo, strip.W, strip.R, pass.form);
}

// Runs a strip through a new filter, as the first strip of an image, into an
// output buffer of the same shape.
inline void RunPass(const FilterPass& pass, const WeightTables& tables, Strip& strip, Strip& output,
                    bool dpi300 = false)
{
    ClassicFilter filter = FilterFor(pass, tables, strip, dpi300);
    filter.FilterStrip(strip.data(), strip.R, output.data());
}

}  // namespace filtertest
