// The two per-sample operations both passes share: the 16-bit fixed-point
// blend and the look-up of an activity weight.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include "filter/PassSteps.h"
#include "tests/filter/FilterTestSupport.h"

namespace {

struct BlendCase {
    std::int32_t sample;
    std::int32_t candidate;
    std::int32_t weight;
    int expected;  // (candidate * weight + (65535 - weight) * sample) >> 16
};

TEST(PassSteps, BlendMixesTowardTheCandidateWithA65535Complement)
{
    const BlendCase cases[] = {
        {100, 200, 32768, 149},      // (6553600 + 3276700) >> 16 = 9830300 / 65536 = 149.99
        {200, 100, 32768, 149},      // (3276800 + 6553400) >> 16 = 9830200 / 65536 = 149.99
        {0, 255, 255 * 255, 253},    // 16581375 / 65536 = 253.01
        {255, 0, 0, 254},            // 65535 * 255 / 65536 = 254.996
        {255, 255, 255 * 255, 254},  // equal values v come out as v - 1
        {255, 255, 0, 254},
        {1, 1, 1000, 0},
        {0, 0, 255 * 255, 0},
        {128, 128, 12345, 127},
        // s = v - 1 toward a = v gives (65535 (v - 1) + w) >> 16: v - 1 once w >= v - 1.
        {254, 255, 253, 253},  // (64515 + 65282 * 254) = 16646143 = 65536 * 254 - 1
        {254, 255, 254, 254},  // (64770 + 65281 * 254) = 16646144 = 65536 * 254
    };
    for (const BlendCase& c : cases)
        EXPECT_EQ(pass::Blend(c.sample, c.candidate, c.weight), c.expected)
            << "sample " << c.sample << " toward " << c.candidate << " at weight " << c.weight;
}

TEST(PassSteps, NoBlendOfBytesReaches255)
{
    // The largest sum is 255 w + 255 (65535 - w) = 255 * 65535 < 255 * 65536.
    for (const std::int32_t w : {0, 1, 255, 32768, 65024, 255 * 255})
        for (int s = 0; s <= 255; ++s)
            for (int a = 0; a <= 255; ++a)
                ASSERT_LE(pass::Blend(s, a, w), 254) << s << " " << a << " " << w;
}

TEST(PassSteps, ActivityWeightLooksUpTheClampedQuarter)
{
    WeightTables tables = filtertest::UniformTables(0, 0);
    tables.variance[0] = 10;
    tables.variance[1] = 11;
    tables.variance[2] = 12;
    tables.variance[766] = 20;
    tables.variance[767] = 21;
    struct Case {
        std::int32_t value;
        int expected;
    };
    const Case cases[] = {
        {0, 10},         {3, 10},       {4, 11},    {7, 11}, {8, 12}, {-1, 10},  // -1 >> 2 = -1, clamped to 0
        {-4, 10},        {INT_MIN, 10}, {3067, 20},                              // 766
        {3068, 21},                                                              // 767
        {3071, 21},      {3072, 21},                                             // 768 clamped to 767
        {255 * 255, 21}, {INT_MAX, 21},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pass::ActivityWeight(tables, c.value), c.expected) << "value " << c.value;
}

}  // namespace
