// Single passes on small strips whose planes already hold arbitrary values,
// as planes do in the middle of a job: each fused level must leave strip and
// output as the plain pass does, keep the activity weights of the outer
// columns that the next strip starts from, and so filter the next strips the
// same way too.
#include <gtest/gtest.h>
#include <random>
#include <sstream>

#include "filter/FilterParams.h"
#include "filter/FilterPasses.h"
#include "filter/WorkingPlanes.h"
#include "tests/speed/LevelComparison.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Elements = std::vector<std::int32_t>;

struct Planes {
    Elements luma, average, edge, activity;
};

Planes Snapshot(std::size_t n)
{
    return {Elements(LumaPlane, LumaPlane + n), Elements(AveragePlane, AveragePlane + n),
            Elements(EdgePlane, EdgePlane + n), Elements(ActivityPlane, ActivityPlane + n)};
}

void Restore(const Planes& planes)
{
    std::copy(planes.luma.begin(), planes.luma.end(), LumaPlane);
    std::copy(planes.average.begin(), planes.average.end(), AveragePlane);
    std::copy(planes.edge.begin(), planes.edge.end(), EdgePlane);
    std::copy(planes.activity.begin(), planes.activity.end(), ActivityPlane);
}

// Leftovers: half of them the size of real plane values, half far outside,
// negative too, so that every clamp of the activity weight is taken.
Elements Leftovers(std::size_t n, std::mt19937& random)
{
    Elements plane(n);
    for (auto& element : plane)
        element = random() % 2 ? static_cast<std::int32_t>(random() % 70000)
                               : static_cast<std::int32_t>(random() % (1u << 22)) - (1 << 21);
    return plane;
}

// Samples around a light tone, with a few full-range ones, so that activity
// weights of every size come up.
Bytes StripSamples(std::size_t n, std::mt19937& random)
{
    Bytes strip(n);
    for (auto& sample : strip)
        sample = static_cast<std::uint8_t>(random() % 8 == 0 ? random() : 140 + random() % 24);
    return strip;
}

struct PassCase {
    FilterLevel level;
    bool turbo;
    bool dpi300;
};

void PrintTo(const PassCase& c, std::ostream* out)
{
    *out << FilterLevelName(c.level) << (c.turbo ? ", turbo" : ", standard") << (c.dpi300 ? ", 300 dpi" : "");
}

class LevelPasses : public testing::TestWithParam<PassCase> {
protected:
    void SetUp() override
    {
        const std::string missing = MissingOnThisCpu(GetParam().level);
        if (!missing.empty())
            GTEST_SKIP() << missing;
        FilterParams = {150, 60, 4, 6};
    }
    void TearDown() override
    {
        FreeFilter();
        FilterParams = DefaultFilterParams;
    }

    void RunPass(FilterLevel level, Bytes& strip, int W, int R, Bytes& output) const
    {
        const auto& c = GetParam();
        if (c.turbo)
            FilterStripTurboAtLevel(level, strip.data(), W, R, 3, c.dpi300 ? 2 : 0, output.data());
        else
            FilterStripAtLevel(level, strip.data(), W, R, 3, c.dpi300 ? -1 : 0, output.data());
    }
};

// Three strips in a row on the same planes, as a job runs them; both paths
// start from the same leftovers and go on from what they left themselves.
TEST_P(LevelPasses, StripsOutputAndOuterWeightsMatchThePlainPass)
{
    const PassCase& c = GetParam();
    const int widths[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 21, 22, 23, 31, 32, 33, 43, 63, 64, 65, 97, 130};
    const int rowCounts[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 20, 68, 69};
    std::mt19937 random(static_cast<std::uint32_t>(c.turbo * 2 + c.dpi300 + 1));
    for (const int W : widths) {
        const int maxRows = 69;
        const std::size_t n = 3 * static_cast<std::size_t>(W) * maxRows;
        ASSERT_TRUE(InitFilter(n));
        const Elements leftovers = Leftovers(4 * n, random);
        Planes start{Elements(leftovers.begin(), leftovers.begin() + n),
                     Elements(leftovers.begin() + n, leftovers.begin() + 2 * n),
                     Elements(leftovers.begin() + 2 * n, leftovers.begin() + 3 * n),
                     Elements(leftovers.begin() + 3 * n, leftovers.end())};
        Planes plainPlanes = start;
        Planes fusedPlanes = start;
        for (int strip = 0; strip < 3; ++strip) {
            const int R = rowCounts[random() % std::size(rowCounts)];
            SCOPED_TRACE(testing::Message() << "W = " << W << ", R = " << R << ", strip " << strip);
            const Bytes samples = StripSamples(n, random);
            const Bytes marker(n, 0xC3);

            Bytes plainStrip = samples, plainOutput = marker;
            Restore(plainPlanes);
            RunPass(FilterLevel::Plain, plainStrip, W, R, plainOutput);
            plainPlanes = Snapshot(n);

            Bytes fusedStrip = samples, fusedOutput = marker;
            Restore(fusedPlanes);
            RunPass(c.level, fusedStrip, W, R, fusedOutput);
            fusedPlanes = Snapshot(n);

            EXPECT_EQ(FirstSampleDifference(plainOutput, fusedOutput, W, c.level), "") << "output";
            EXPECT_EQ(FirstSampleDifference(plainStrip, fusedStrip, W, c.level), "") << "strip";
            // What the next strip reads: the activity weights at the outer columns.
            Elements plainOuter, fusedOuter;
            for (int y = 2; y <= R - 3; ++y)
                for (const int x : {0, W - 1})
                    for (int ch = 0; ch < (c.turbo ? 1 : 3); ++ch) {
                        const std::size_t i = c.turbo ? static_cast<std::size_t>(y * W + x)
                                                      : static_cast<std::size_t>((y * W + x) * 3 + ch);
                        plainOuter.push_back(plainPlanes.activity[i]);
                        fusedOuter.push_back(fusedPlanes.activity[i]);
                    }
            EXPECT_EQ(plainOuter, fusedOuter) << "outer activity weights";
        }
        FreeFilter();
    }
}

std::vector<PassCase> PassCases()
{
    std::vector<PassCase> cases;
    for (const FilterLevel level : FusedLevels)
        for (const bool turbo : {false, true})
            for (const bool dpi300 : {false, true})
                cases.push_back({level, turbo, dpi300});
    return cases;
}

std::string PassCaseName(const testing::TestParamInfo<PassCase>& info)
{
    const PassCase& c = info.param;
    return LevelCaseName(c.level) + (c.turbo ? "_turbo" : "_standard") + (c.dpi300 ? "_dpi300" : "");
}

INSTANTIATE_TEST_SUITE_P(Levels, LevelPasses, testing::ValuesIn(PassCases()), PassCaseName);

}  // namespace
