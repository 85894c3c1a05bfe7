// Series of strips through one filter of each form, as a job runs them but
// with heights in any order, tiny ones included: each fused level must leave
// every strip and every output as the plain form does. What a strip leaves at
// the outer columns feeds the next strip, so equal bytes strip after strip
// show that both forms carry it over alike, also into rows that the strips
// in between did not reach.
#include <gtest/gtest.h>
#include <iterator>
#include <random>
#include <sstream>

#include "filter/ClassicFilter.h"
#include "tests/speed/LevelComparison.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int MaxStripRows = 69;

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
    FilterForm form;
    bool turbo;
    bool dpi300;
};

void PrintTo(const PassCase& c, std::ostream* out)
{
    *out << FilterFormName(c.form) << (c.turbo ? ", turbo" : ", standard") << (c.dpi300 ? ", 300 dpi" : "");
}

class LevelPasses : public testing::TestWithParam<PassCase> {
protected:
    void SetUp() override
    {
        const std::string missing = MissingOnThisCpu(GetParam().form);
        if (!missing.empty())
            GTEST_SKIP() << missing;
    }
};

TEST_P(LevelPasses, StripAfterStripMatchesThePlainForm)
{
    const PassCase& c = GetParam();
    const int widths[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10,  11,  21,  22,
                          23, 31, 32, 33, 43, 63, 64, 65, 97, 130, 511, 512, 700};
    const int rowCounts[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 20, 68, 69};
    std::mt19937 random(static_cast<std::uint32_t>(c.turbo * 2 + c.dpi300 + 1));
    const FilterSettings settings{{150, 60, 4, 6}, c.dpi300, c.turbo};
    for (const int W : widths) {
        ClassicFilter plain(settings, W, MaxStripRows, FilterForm::Plain);
        ClassicFilter fused(settings, W, MaxStripRows, c.form);
        const std::size_t n = 3 * static_cast<std::size_t>(W) * MaxStripRows;
        for (int strip = 0; strip < 8; ++strip) {
            // The first strip reaches every row; the later ones, of any height, find its leftovers.
            const int R = strip == 0 ? MaxStripRows : rowCounts[random() % std::size(rowCounts)];
            SCOPED_TRACE(testing::Message() << "W = " << W << ", R = " << R << ", strip " << strip);
            const Bytes samples = StripSamples(n, random);
            const Bytes marker(n, 0xC3);

            Bytes plainStrip = samples, plainOutput = marker;
            plain.FilterStrip(plainStrip.data(), R, plainOutput.data());
            Bytes fusedStrip = samples, fusedOutput = marker;
            fused.FilterStrip(fusedStrip.data(), R, fusedOutput.data());

            ASSERT_EQ(FirstSampleDifference(plainOutput, fusedOutput, W, c.form), "") << "output";
            ASSERT_EQ(FirstSampleDifference(plainStrip, fusedStrip, W, c.form), "") << "strip";
        }
    }
}

std::vector<PassCase> PassCases()
{
    std::vector<PassCase> cases;
    for (const FilterForm form : FusedForms)
        for (const bool turbo : {false, true})
            for (const bool dpi300 : {false, true})
                cases.push_back({form, turbo, dpi300});
    return cases;
}

std::string PassCaseName(const testing::TestParamInfo<PassCase>& info)
{
    const PassCase& c = info.param;
    return FormCaseName(c.form) + (c.turbo ? "_turbo" : "_standard") + (c.dpi300 ? "_dpi300" : "");
}

INSTANTIATE_TEST_SUITE_P(Levels, LevelPasses, testing::ValuesIn(PassCases()), PassCaseName);

}  // namespace
