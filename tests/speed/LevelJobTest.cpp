// Whole jobs, strip after strip as the image job walks them, through a filter
// in the plain form and one in the fused form at each level: the filtered
// images must be equal byte for byte. What a strip leaves at the outer
// columns feeds the next, so those columns are compared over many strips.
#include <climits>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <sstream>

#include "filter/ClassicFilter.h"
#include "filter/FilterParams.h"
#include "job/StripGeometry.h"
#include "job/StripPlan.h"
#include "job/StripWalker.h"
#include "tests/speed/LevelComparison.h"
#include "tests/support/MemoryRows.h"
#include "tests/support/TestBmp.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The image job's strip walk without files: the walker and the filter the
// job uses, on rows from memory. Returns the filtered image's rows.
Bytes DescreenInMemory(const TestImage& image, const FilterParameters& params, FilterForm form, bool dpi300, bool turbo)
{
    const std::int64_t rows = image.rows();
    const std::size_t rowBytes = 3 * static_cast<std::size_t>(image.width);
    ClassicFilter filter(FilterSettings{params, dpi300, turbo}, image.width, BlockRows, form);
    const ClassicStripPlan plan(rows);
    StripWalker walker(plan, rowBytes, rows);
    MemorySource source(image.pixels, rowBytes);
    MemorySink sink(rowBytes);
    const WalkEnd end = walker.Run(
        source, sink,
        [&](const StripWork& work) { filter.FilterStripOf(work.index, work.strip, work.span.rows, work.output); },
        [](std::int64_t) {}, [] { return false; });
    EXPECT_EQ(end, WalkEnd::Finished);
    return sink.written;
}

// Blocks of 5 x 7 pixels, each around its own level with its own spread, from
// flat to full 0..255 noise: weights of every size occur, and every sample
// value.
TestImage MixedPicture(std::int32_t width, std::int32_t height, std::uint32_t seed)
{
    TestImage image = RandomImage(width, height, seed);
    std::mt19937 random(seed ^ 0x9E3779B9u);
    const int spreads[] = {0, 1, 3, 15, 63, 255};
    const std::int64_t blockColumns = (width + 4) / 5;
    std::vector<std::pair<int, int>> blocks(static_cast<std::size_t>(blockColumns * ((image.rows() + 6) / 7)));
    for (auto& block : blocks)
        block = {static_cast<int>(random() % 256), spreads[random() % std::size(spreads)]};
    for (std::int64_t y = 0; y < image.rows(); ++y)
        for (std::int64_t x = 0; x < width; ++x) {
            const auto [level, spread] = blocks[static_cast<std::size_t>(y / 7 * blockColumns + x / 5)];
            for (int c = 0; c < 3; ++c) {
                std::uint8_t& sample = image.at(y, x, c);
                sample = static_cast<std::uint8_t>(std::min(255, level + sample % (spread + 1)));
            }
        }
    return image;
}

struct JobCase {
    std::int32_t width;
    std::int32_t height;
    bool dpi300;
    bool turbo;
    bool noise;  // full-range noise rather than the mixed picture
    FilterParameters params;
    std::uint32_t seed;
};

void PrintTo(const JobCase& c, std::ostream* out)
{
    *out << c.width << " x " << c.height << (c.dpi300 ? ", 300 dpi" : "") << (c.turbo ? ", turbo" : "")
         << (c.noise ? ", noise" : ", mixed") << ", parameters (" << c.params.lumaCenter << ", " << c.params.lumaExtent
         << ", " << c.params.varianceThreshold << ", " << c.params.varianceExtent << "), seed " << c.seed;
}

std::vector<JobCase> MakeJobCases()
{
    std::mt19937 random(5150);
    const std::int32_t heights[] = {1, 2, 3, 4, 5, 6, 9, 50, 62, 63, 64, 65, 126, 127, 128, 129, 190, 191, 192, 200};
    auto between = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    auto inRange = [&]() -> FilterParameters {
        if (random() % 2)
            return {between(-1000, 1000), between(-1000, 1000), between(0, 255), between(0, 255)};
        return {between(60, 230), between(20, 300), between(1, 20), between(0, 20)};  // visible smoothing
    };
    std::vector<JobCase> cases;
    auto add = [&](std::int32_t w, std::int32_t h, int flags, FilterParameters params) {
        cases.push_back({w, h, (flags & 1) != 0, (flags & 2) != 0, random() % 4 == 0, params,
                         static_cast<std::uint32_t>(random())});
    };
    // Every width up to 70, wider ones around the vector steps, and around
    // 512, from where strips are swept instead of passed at once.
    for (std::int32_t w = 1; w <= 70; ++w)
        add(w, heights[random() % std::size(heights)], static_cast<int>(random() % 4), inRange());
    for (const std::int32_t w : {95, 96, 97, 127, 128, 129, 191, 192, 193, 255, 256, 257, 299, 300, 511, 512, 513, 700})
        add(w, heights[between(8, std::size(heights) - 1)], static_cast<int>(random() % 4), inRange());
    // Heights that end a strip exactly, two short of it and one past it, with both flags.
    for (const std::int32_t h : {62, 63, 64, 126, 127, 128, 190, 191, 192})
        for (int flags = 0; flags < 4; ++flags)
            add(between(1, 300), h, flags, random() % 3 ? inRange() : DefaultFilterParams);
    // Parameters that only the editors' Escape path lets through.
    const FilterParameters outOfRange[] = {{170, 80, 300, 8},
                                           {INT32_MAX, 46340, 5, 8},
                                           {170, 80, -5, 8},
                                           {170, 80, 5, INT32_MIN},
                                           {-5000, 80, INT32_MAX, 8}};
    for (const FilterParameters& params : outOfRange)
        for (int flags = 0; flags < 4; ++flags)
            add(between(1, 120), heights[random() % std::size(heights)], flags, params);
    return cases;
}

class LevelJobs : public testing::TestWithParam<JobCase> {};

TEST_P(LevelJobs, EveryFusedLevelFiltersAsThePlainPath)
{
    const JobCase& c = GetParam();
    const TestImage image = c.noise ? RandomImage(c.width, c.height, c.seed) : MixedPicture(c.width, c.height, c.seed);
    const Bytes plain = DescreenInMemory(image, c.params, FilterForm::Plain, c.dpi300, c.turbo);
    for (const FilterForm form : FusedForms) {
        if (!MissingOnThisCpu(form).empty())
            continue;  // the pass tests report what is skipped
        const Bytes fused = DescreenInMemory(image, c.params, form, c.dpi300, c.turbo);
        EXPECT_EQ(FirstSampleDifference(plain, fused, c.width, form), "");
    }
}

std::string JobCaseName(const testing::TestParamInfo<JobCase>& info)
{
    const JobCase& c = info.param;
    std::ostringstream name;
    name << info.index << "_W" << c.width << "_H" << c.height << (c.dpi300 ? "_dpi300" : "")
         << (c.turbo ? "_turbo" : "");
    return name.str();
}

INSTANTIATE_TEST_SUITE_P(Sampled, LevelJobs, testing::ValuesIn(MakeJobCases()), JobCaseName);

}  // namespace
