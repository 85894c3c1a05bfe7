// Filters are objects with nothing shared: several at once, each with its own
// settings, width and memory, used strip by strip in turn, moved to another
// owner halfway, or run on threads of their own, each give the bytes they
// give alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <latch>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/filter/FilterTestSupport.h"

namespace {

using filtertest::Strip;

constexpr int MaxStripRows = 69;
// The heights of an image's strips: full ones, then a short last one.
constexpr int StripRows[] = {68, 68, 69, 37, 5};

struct FilterCase {
    FilterSettings settings;
    int width;
};

// Two filters of one width that differ in every setting, and a third of
// another width.
const FilterCase Cases[] = {
    {{DefaultFilterParams, false, false}, 37},
    {{{150, 60, 4, 6}, true, true}, 37},
    {{{120, 200, 10, 3}, true, false}, 64},
};

// What one filter made of its strips: each strip after its pass, then the
// output rows it wrote.
using Results = std::vector<std::vector<std::uint8_t>>;

Strip StripOf(const FilterCase& c, int k)
{
    return filtertest::RandomStrip(c.width, StripRows[k], static_cast<std::uint32_t>(c.width * 100 + k));
}

void FilterOneStrip(ClassicFilter& filter, const FilterCase& c, int k, Results& results)
{
    Strip strip = StripOf(c, k);
    Strip output(c.width, strip.R, 0xA5);
    filter.FilterStrip(strip.data(), strip.R, output.data());
    results.push_back(strip.bytes);
    results.push_back(output.bytes);
}

Results Alone(const FilterCase& c, FilterForm form)
{
    ClassicFilter filter(c.settings, c.width, MaxStripRows, form);
    Results results;
    for (int k = 0; k < static_cast<int>(std::size(StripRows)); ++k)
        FilterOneStrip(filter, c, k, results);
    return results;
}

class FilterObjects : public testing::TestWithParam<FilterForm> {};

TEST_P(FilterObjects, FiltersUsedInTurnGiveTheBytesTheyGiveAlone)
{
    const FilterForm form = GetParam();
    std::vector<ClassicFilter> filters;
    for (const FilterCase& c : Cases)
        filters.emplace_back(c.settings, c.width, MaxStripRows, form);
    std::vector<Results> results(std::size(Cases));
    for (int k = 0; k < static_cast<int>(std::size(StripRows)); ++k) {
        if (k == 2) {
            // A filter moved to a new owner goes on where it was.
            std::vector<ClassicFilter> moved;
            for (ClassicFilter& filter : filters)
                moved.push_back(std::move(filter));
            filters = std::move(moved);
        }
        for (std::size_t f = 0; f < std::size(Cases); ++f)
            FilterOneStrip(filters[f], Cases[f], k, results[f]);
    }
    for (std::size_t f = 0; f < std::size(Cases); ++f)
        EXPECT_EQ(results[f], Alone(Cases[f], form)) << "filter " << f;
}

TEST_P(FilterObjects, FiltersOnThreadsOfTheirOwnGiveTheBytesTheyGiveAlone)
{
    const FilterForm form = GetParam();
    std::vector<Results> results(std::size(Cases));
    {
        std::latch start(static_cast<std::ptrdiff_t>(std::size(Cases)));
        std::vector<std::jthread> threads;
        for (std::size_t f = 0; f < std::size(Cases); ++f)
            threads.emplace_back([&, f] {
                ClassicFilter filter(Cases[f].settings, Cases[f].width, MaxStripRows, form);
                start.arrive_and_wait();
                for (int k = 0; k < static_cast<int>(std::size(StripRows)); ++k)
                    FilterOneStrip(filter, Cases[f], k, results[f]);
            });
    }
    for (std::size_t f = 0; f < std::size(Cases); ++f)
        EXPECT_EQ(results[f], Alone(Cases[f], form)) << "filter " << f;
}

// The strips of a walk (whole ones, then a last of any height) taken out of
// order by two filters, each told which strip it has, give what one filter
// gives taking them in order: what a strip carries to the next follows from
// its number. Many strips, so that the carried weight runs into its cycle;
// parameters whose weights do not settle at once.
TEST_P(FilterObjects, StripsByTheirNumberInAnyOrderGiveTheWalkInOrder)
{
    const FilterForm form = GetParam();
    const FilterCase walks[] = {
        {{DefaultFilterParams, false, false}, 5},
        {{{150, 60, 4, 6}, true, true}, 4},
        {{{200, 120, 1, 0}, false, true}, 1},
        {{{90, 40, 2, 30}, true, false}, 3},
    };
    for (const FilterCase& c : walks)
        for (const int lastRows : {5, 37, 68, 69}) {
            SCOPED_TRACE("width " + std::to_string(c.width) + ", last strip of " + std::to_string(lastRows) + " rows");
            constexpr int Strips = 300;
            std::vector<Strip> strips;
            for (int k = 0; k < Strips; ++k)
                strips.push_back(
                    filtertest::RandomStrip(c.width, k + 1 < Strips ? 68 : lastRows, static_cast<std::uint32_t>(k)));

            ClassicFilter inOrder(c.settings, c.width, MaxStripRows, form);
            std::vector<Strip> expected;
            for (Strip strip : strips) {
                Strip output(c.width, strip.R, 0xA5);
                inOrder.FilterStrip(strip.data(), strip.R, output.data());
                expected.push_back(std::move(output));
            }

            ClassicFilter first(c.settings, c.width, MaxStripRows, form);
            ClassicFilter second(c.settings, c.width, MaxStripRows, form);
            std::vector<int> order(Strips);
            for (int k = 0; k < Strips; ++k)
                order[k] = (k * 7919) % Strips;  // every strip once, far from in order
            for (int n = 0; n < Strips; ++n) {
                const int k = order[n];
                Strip asRead = strips[k];
                Strip output(c.width, asRead.R, 0xA5);
                (n % 2 == 0 ? first : second).FilterStripOf(k, asRead.data(), asRead.R, output.data());
                ASSERT_EQ(output.bytes, expected[k].bytes) << "strip " << k;
                ASSERT_EQ(asRead.bytes, strips[k].bytes) << "strip " << k << " was written to";
            }
        }
}

INSTANTIATE_TEST_SUITE_P(Forms, FilterObjects, testing::ValuesIn(filtertest::SupportedForms()),
                         [](const testing::TestParamInfo<FilterForm>& info) {
                             return std::string(FilterFormName(info.param));
                         });

}  // namespace
