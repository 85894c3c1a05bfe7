// InitFilter / FreeFilter: the planes' life within a job, and which job's
// parameters the tables follow.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <vector>

#include "tests/filter/FilterTestSupport.h"

namespace {

using filtertest::FilterJob;

struct NamedPlane {
    const char* name;
    std::int32_t** handle;
};

const NamedPlane Planes[] = {
    {"LumaPlane", &LumaPlane},
    {"AveragePlane", &AveragePlane},
    {"EdgePlane", &EdgePlane},
    {"ActivityPlane", &ActivityPlane},
};

class PlaneSetUp : public testing::TestWithParam<std::size_t> {};

TEST_P(PlaneSetUp, EveryElementOfEveryPlaneIsZeroAfterInitFilter)
{
    const std::size_t n = GetParam();
    // A first job leaves every plane dirty, so the second one shows its own
    // zeroing rather than fresh memory that happened to be clear.
    {
        FilterJob dirty(n);
        for (const NamedPlane& plane : Planes)
            for (std::size_t i = 0; i < n; ++i)
                (*plane.handle)[i] = 0x5A5A5A5A;
    }
    FilterJob job(n);
    ASSERT_EQ(PlaneElementCount(), n);
    for (const NamedPlane& plane : Planes) {
        ASSERT_NE(*plane.handle, nullptr) << plane.name;
        for (std::size_t i = 0; i < n; ++i)
            ASSERT_EQ((*plane.handle)[i], 0) << plane.name << "[" << i << "]";
    }
}

TEST_P(PlaneSetUp, ThePlanesAreFourSeparateArrays)
{
    const std::size_t n = GetParam();
    FilterJob job(n);
    std::int32_t mark = 1;
    for (const NamedPlane& plane : Planes) {
        for (std::size_t i = 0; i < n; ++i)
            (*plane.handle)[i] = mark;
        ++mark;
    }
    mark = 1;
    for (const NamedPlane& plane : Planes) {
        for (std::size_t i = 0; i < n; ++i)
            ASSERT_EQ((*plane.handle)[i], mark) << plane.name << "[" << i << "]";
        ++mark;
    }
}

// 1 element; one strip of a 5-pixel-wide image (3 * 5 * 68); an odd count.
INSTANTIATE_TEST_SUITE_P(FilterSetUp, PlaneSetUp,
                         testing::Values(std::size_t{1}, std::size_t{1020}, std::size_t{4099}));

TEST(FilterSetUp, FreeFilterReleasesThePlanes)
{
    {
        FilterJob job(64);
        EXPECT_EQ(PlaneElementCount(), 64u);
    }
    EXPECT_EQ(PlaneElementCount(), 0u);
    // With none held, the next job may set up again.
    FilterJob next(32);
    EXPECT_EQ(PlaneElementCount(), 32u);
}

class UnallocatablePlanes : public testing::TestWithParam<std::size_t> {};

TEST_P(UnallocatablePlanes, InitFilterRefusesAndHoldsNothing)
{
    EXPECT_FALSE(InitFilter(GetParam()));
    EXPECT_EQ(PlaneElementCount(), 0u);
    // Nothing is held, so a job of a sensible size can still start.
    FilterJob job(100);
    EXPECT_EQ(PlaneElementCount(), 100u);
}

INSTANTIATE_TEST_SUITE_P(FilterSetUp, UnallocatablePlanes,
                         testing::Values(
                             // n * 4 bytes does not fit in size_t.
                             std::numeric_limits<std::size_t>::max() / sizeof(std::int32_t) + 1,
                             std::numeric_limits<std::size_t>::max(),
                             // n * 4 fits, but no address space holds 2^63 bytes.
                             std::numeric_limits<std::size_t>::max() / 8));

TEST(FilterSetUp, TablesFollowTheParametersOfTheJobThatBuiltThem)
{
    const FilterParameters changed{0, 80, 5, 0};
    std::vector<std::uint8_t> lumaAtEnd;
    std::vector<std::uint8_t> varianceAtEnd;
    {
        FilterJob job(filtertest::PlaneRoomFor(5));  // start parameters
        // A change during the job reaches neither the tables nor the job's passes.
        FilterParams = changed;
        filtertest::Strip strip(5, 7, 170);
        filtertest::Strip output(5, 7);
        filtertest::RunPass(filtertest::StandardPass, strip, output);
        EXPECT_EQ(LumaTable[170], 255);
        EXPECT_EQ(LumaTable[0], 2);
        EXPECT_EQ(VarianceTable[0], 244);
        lumaAtEnd.assign(std::begin(LumaTable), std::end(LumaTable));
        varianceAtEnd.assign(std::begin(VarianceTable), std::end(VarianceTable));
    }
    // FreeFilter leaves both tables as they were.
    EXPECT_EQ(std::vector<std::uint8_t>(std::begin(LumaTable), std::end(LumaTable)), lumaAtEnd);
    EXPECT_EQ(std::vector<std::uint8_t>(std::begin(VarianceTable), std::end(VarianceTable)), varianceAtEnd);

    // The next job is built from the changed parameters.
    FilterJob next(16, changed);
    EXPECT_EQ(LumaTable[0], 255);      // e^0
    EXPECT_EQ(LumaTable[170], 2);      // 255 * e^(-170^2/6400) = 2.79
    EXPECT_EQ(VarianceTable[0], 127);  // atan(0): 127.5
}

}  // namespace
