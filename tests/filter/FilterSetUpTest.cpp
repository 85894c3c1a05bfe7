// Making a filter: the plain form's working planes, memory that cannot be
// had, sizes and forms refused, and which parameters the tables follow.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <limits>
#include <new>
#include <stdexcept>

#include "filter/WorkingPlanes.h"
#include "tests/filter/FilterTestSupport.h"

namespace {

using filtertest::Strip;

struct NamedPlane {
    const char* name;
    std::int32_t* (WorkingPlanes::*plane)() const;
};

const NamedPlane Planes[] = {
    {"LumaPlane", &WorkingPlanes::Luma},
    {"AveragePlane", &WorkingPlanes::Average},
    {"EdgePlane", &WorkingPlanes::Edge},
    {"ActivityPlane", &WorkingPlanes::Activity},
};

class PlaneSetUp : public testing::TestWithParam<std::size_t> {};

TEST_P(PlaneSetUp, EveryElementOfEveryPlaneStartsAtZero)
{
    const std::size_t n = GetParam();
    // Planes made and dirtied first, so the next ones show their own zeroing
    // rather than fresh memory that happened to be clear.
    {
        const WorkingPlanes dirty(n);
        for (const NamedPlane& plane : Planes)
            for (std::size_t i = 0; i < n; ++i)
                (dirty.*plane.plane)()[i] = 0x5A5A5A5A;
    }
    const WorkingPlanes planes(n);
    ASSERT_EQ(planes.Elements(), n);
    for (const NamedPlane& plane : Planes) {
        ASSERT_NE((planes.*plane.plane)(), nullptr) << plane.name;
        for (std::size_t i = 0; i < n; ++i)
            ASSERT_EQ((planes.*plane.plane)()[i], 0) << plane.name << "[" << i << "]";
    }
}

TEST_P(PlaneSetUp, ThePlanesAreFourSeparateArrays)
{
    const std::size_t n = GetParam();
    const WorkingPlanes planes(n);
    std::int32_t mark = 1;
    for (const NamedPlane& plane : Planes) {
        for (std::size_t i = 0; i < n; ++i)
            (planes.*plane.plane)()[i] = mark;
        ++mark;
    }
    mark = 1;
    for (const NamedPlane& plane : Planes) {
        for (std::size_t i = 0; i < n; ++i)
            ASSERT_EQ((planes.*plane.plane)()[i], mark) << plane.name << "[" << i << "]";
        ++mark;
    }
}

// 1 element; one strip of a 5-pixel-wide image (3 * 5 * 68); an odd count.
INSTANTIATE_TEST_SUITE_P(FilterSetUp, PlaneSetUp,
                         testing::Values(std::size_t{1}, std::size_t{1020}, std::size_t{4099}));

class UnallocatablePlanes : public testing::TestWithParam<std::size_t> {};

TEST_P(UnallocatablePlanes, AreRefusedWithBadAlloc)
{
    EXPECT_THROW(WorkingPlanes{GetParam()}, std::bad_alloc);
    // Nothing is held, so planes of a sensible size can still be had.
    const WorkingPlanes planes(100);
    EXPECT_EQ(planes.Elements(), 100u);
}

INSTANTIATE_TEST_SUITE_P(FilterSetUp, UnallocatablePlanes,
                         testing::Values(
                             // n * 4 bytes does not fit in size_t.
                             std::numeric_limits<std::size_t>::max() / sizeof(std::int32_t) + 1,
                             std::numeric_limits<std::size_t>::max(),
                             // n * 4 fits, but no address space holds 2^63 bytes.
                             std::numeric_limits<std::size_t>::max() / 8));

struct FilterSize {
    std::int32_t width;
    int maxStripRows;
};

TEST(FilterSetUp, APlainFilterWhosePlanesCannotBeHadThrowsBadAlloc)
{
    const FilterSize sizes[] = {
        {INT32_MAX, INT_MAX},  // 3 * W * rows elements: about 3 * 2^62, times 4 bytes past 64 bits
        {1 << 20, 1 << 30},    // 3 * 2^50 elements, 2^53.6 bytes: past any address space
    };
    for (const FilterSize size : sizes) {
        SCOPED_TRACE(testing::Message() << size.width << " x " << size.maxStripRows);
        EXPECT_THROW(ClassicFilter(FilterSettings{}, size.width, size.maxStripRows, FilterForm::Plain), std::bad_alloc);
    }
    // Nothing is held: a filter of a sensible size can still be made.
    ClassicFilter filter(FilterSettings{}, 5, 7, FilterForm::Plain);
    Strip strip(5, 7, 100);
    Strip output(5, 7);
    filter.FilterStrip(strip.data(), 7, output.data());
    EXPECT_EQ(strip.at(2, 0, 0), 99);  // a blend of equal values
}

TEST(FilterSetUp, NegativeSizesAndFormsTheCpuLacksAreRefused)
{
    const FilterSize negative[] = {{-1, 68}, {5, -1}, {INT32_MIN, 68}};
    for (const FilterForm form : AllFilterForms) {
        SCOPED_TRACE(FilterFormName(form));
        if (!FilterFormSupported(form)) {
            EXPECT_THROW(ClassicFilter(FilterSettings{}, 5, 68, form), std::invalid_argument);
            continue;
        }
        for (const FilterSize size : negative)
            EXPECT_THROW(ClassicFilter(FilterSettings{}, size.width, size.maxStripRows, form), std::invalid_argument)
                << size.width << " x " << size.maxStripRows;
        // Width 0 and strips of no rows are empty, not wrong.
        EXPECT_NO_THROW(ClassicFilter(FilterSettings{}, 0, 68, form));
        EXPECT_NO_THROW(ClassicFilter(FilterSettings{}, 5, 0, form));
    }
}

// The address space this process has reserved, in bytes.
std::size_t ReservedBytes()
{
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    statm >> pages;
    return pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

TEST(FilterSetUp, AFusedFilterReservesRowsNotPlanes)
{
    // An image 4,194,304 pixels wide. The plain form's planes would be four of
    // 3 * W * 69 * 4 bytes, 3.3 GiB each; the fused form keeps a few rows:
    // standard, 4 rows of samples in its ring, 3 of 16-bit gradients, one of
    // weights and one of 16-bit sums, 39 bytes per pixel; turbo fewer.
    constexpr std::int32_t Width = 4194304;
    for (const FilterForm form : filtertest::SupportedForms()) {
        if (form == FilterForm::Plain)
            continue;
        for (const bool turbo : {false, true}) {
            SCOPED_TRACE(testing::Message() << FilterFormName(form) << (turbo ? ", turbo" : ", standard"));
            const std::size_t before = ReservedBytes();
            const ClassicFilter filter(FilterSettings{DefaultFilterParams, false, turbo}, Width, 69, form);
            const std::size_t reserved = ReservedBytes() - before;
            EXPECT_LE(reserved, std::size_t{40} * Width + (std::size_t{1} << 20));
        }
    }
}

TEST(FilterSetUp, AStripTallerThanTheFilterWasMadeForIsRefused)
{
    for (const FilterForm form : AllFilterForms) {
        if (!FilterFormSupported(form))
            continue;
        SCOPED_TRACE(FilterFormName(form));
        ClassicFilter filter(FilterSettings{}, 5, 7, form);
        Strip strip(5, 8, 100);
        Strip output(5, 8, 0xA5);
        EXPECT_THROW(filter.FilterStrip(strip.data(), 8, output.data()), std::out_of_range);
        EXPECT_EQ(output.bytes, std::vector<std::uint8_t>(output.bytes.size(), 0xA5));
    }
}

TEST(FilterSetUp, EachFilterHoldsTheTablesOfItsOwnParameters)
{
    FilterSettings settings;
    const ClassicFilter first(settings, 5, 7);  // start parameters
    // Settings changed after a filter is made reach only filters made later.
    settings.parameters = {0, 80, 5, 0};
    const ClassicFilter second(settings, 5, 7);

    EXPECT_EQ(first.Tables().luma[170], 255);     // e^0
    EXPECT_EQ(first.Tables().luma[0], 2);         // 255 * e^(-170^2/6400) = 2.79
    EXPECT_EQ(first.Tables().variance[0], 244);   // atan(-8): 244.97
    EXPECT_EQ(second.Tables().luma[0], 255);      // e^0
    EXPECT_EQ(second.Tables().luma[170], 2);      // 255 * e^(-170^2/6400) = 2.79
    EXPECT_EQ(second.Tables().variance[0], 127);  // atan(0): 127.5
}

TEST(FilterSetUp, FilteringLeavesTheTablesAsTheyWere)
{
    ClassicFilter filter(FilterSettings{}, 9, 12);
    const WeightTables before = filter.Tables();
    Strip strip = filtertest::RandomStrip(9, 12, 4);
    Strip output(9, 12);
    filter.FilterStrip(strip.data(), 12, output.data());
    EXPECT_EQ(filter.Tables().luma, before.luma);
    EXPECT_EQ(filter.Tables().variance, before.variance);
}

}  // namespace
