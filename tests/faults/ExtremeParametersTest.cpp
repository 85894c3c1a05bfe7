// Filter parameters at the 32-bit limits, at -1 and 0, and just past the
// editors' ranges: values that reach a job when the parameters dialog is
// left with Escape after a range failure (a number too large for 32 bits is
// read as the nearest limit). Each runs a whole job, both passes, and makes a
// filter with the weight tables that the formulas give:
//   LumaTable[v]     = trunc(255 * exp(-(v - center)^2 / extent^2)), 0 for extent 0
//   VarianceTable[d] = trunc((1 - atan(d / threshold - extent) * 2/3.14) * 127.5), 0 for threshold 0
// Every expected entry below is worked out by hand from these; 127.5 * 2/3.14
// is 81.2102, so r = 127.5 - 81.2102 * atan(t).
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

#include "filter/ClassicFilter.h"
#include "filter/FilterParams.h"
#include "filter/WeightTables.h"
#include "job/ImageJob.h"
#include "tests/support/RecordingJobUi.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestBmp.h"

namespace {

constexpr std::int32_t Min32 = INT32_MIN;
constexpr std::int32_t Max32 = INT32_MAX;

struct Entry {
    int index;
    int value;
};

// Bounds of a whole table, lowest and highest entry.
struct Bounds {
    int lowest;
    int highest;
};

struct ParameterCase {
    const char* label;
    FilterParameters params;
    Bounds luma;
    std::vector<Entry> lumaEntries;
    Bounds variance;
    std::vector<Entry> varianceEntries;
};

void PrintTo(const ParameterCase& c, std::ostream* os)
{
    *os << c.label;
}

// The start values' tables: 2..255 and 0..244 (Luma[0] = 2.79, Variance[0] = 244.97).
constexpr Bounds StartLuma{2, 255};
const std::vector<Entry> StartLumaEntries = {{0, 2}, {90, 93}, {170, 255}, {255, 82}};
constexpr Bounds StartVariance{0, 244};
const std::vector<Entry> StartVarianceEntries = {{0, 244}, {40, 127}, {421, 1}, {422, 0}};
constexpr Bounds Zeros{0, 0};

const ParameterCase Cases[] = {
    // Centre at 2^31 from every sample: exp of about -2^62 / 6400.
    {"CenterMin", {Min32, 80, 5, 8}, Zeros, {}, StartVariance, StartVarianceEntries},
    {"CenterMax", {Max32, 80, 5, 8}, Zeros, {}, StartVariance, StartVarianceEntries},
    // (v + 1)^2 / 6400: v = 0 gives 255 * e^-0.000156 = 254.96, v = 39 gives
    // 255 * e^-0.25 = 198.59, v = 79 gives 255 / e = 93.81, v = 255 gives
    // 255 * e^-10.24 = 0.009.
    {"CenterMinusOne",
     {-1, 80, 5, 8},
     {0, 254},
     {{0, 254}, {39, 198}, {79, 93}, {255, 0}},
     StartVariance,
     StartVarianceEntries},
    // v^2 / 6400: 255 at v = 0, 255 / e at 80, 2.79 at 170, 255 * e^-10.16 = 0.010 at 255.
    {"CenterZero",
     {0, 80, 5, 8},
     {0, 255},
     {{0, 255}, {80, 93}, {170, 2}, {255, 0}},
     StartVariance,
     StartVarianceEntries},
    // Nearest sample 746 away: e^-86.96.
    {"CenterPastTheRange", {1001, 80, 5, 8}, Zeros, {}, StartVariance, StartVarianceEntries},
    {"CenterBelowTheRange", {-1001, 80, 5, 8}, Zeros, {}, StartVariance, StartVarianceEntries},
    // extent^2 = 2^62: 255 at the centre; 170 away the exponent is 6.3e-15,
    // so r = 255 - 1.6e-12 and the entry 254.
    {"LumaExtentMin",
     {170, Min32, 5, 8},
     {254, 255},
     {{170, 255}, {0, 254}, {255, 254}},
     StartVariance,
     StartVarianceEntries},
    {"LumaExtentMax",
     {170, Max32, 5, 8},
     {254, 255},
     {{170, 255}, {0, 254}, {255, 254}},
     StartVariance,
     StartVarianceEntries},
    // extent^2 = 1: 255, then 255 / e = 93.81, 255 * e^-4 = 4.67, 255 * e^-9 = 0.03.
    {"LumaExtentMinusOne",
     {170, -1, 5, 8},
     {0, 255},
     {{170, 255}, {169, 93}, {171, 93}, {168, 4}, {172, 4}, {167, 0}, {0, 0}},
     StartVariance,
     StartVarianceEntries},
    {"LumaExtentZero", {170, 0, 5, 8}, Zeros, {}, StartVariance, StartVarianceEntries},
    // extent^2 = 1002001: v = 0 gives 255 * e^-0.028842 = 247.75, v = 255
    // gives 255 * e^-0.0072106 = 253.17.
    {"LumaExtentPastTheRange",
     {170, 1001, 5, 8},
     {247, 255},
     {{170, 255}, {0, 247}, {255, 253}},
     StartVariance,
     StartVarianceEntries},
    // d / 2^31 is below 3.6e-7: t = -8 throughout, r = 244.97.
    {"ThresholdMin", {170, 80, Min32, 8}, StartLuma, StartLumaEntries, {244, 244}, {}},
    {"ThresholdMax", {170, 80, Max32, 8}, StartLuma, StartLumaEntries, {244, 244}, {}},
    // t = -d - 8, rising in r: 244.97 at d = 0, atan(9) = 1.46014 gives
    // 246.08, atan(10) = 1.47113 gives 246.97, and at d = 767 atan(775) =
    // 1.56951 gives 254.96: never 255.
    {"ThresholdMinusOne",
     {170, 80, -1, 8},
     StartLuma,
     StartLumaEntries,
     {244, 254},
     {{0, 244}, {1, 246}, {2, 246}, {767, 254}}},
    {"ThresholdZero", {170, 80, 0, 8}, StartLuma, StartLumaEntries, Zeros, {}},
    // t = d / 300 - 8 falls in r from 244.97 to t = -5.4433 at d = 767:
    // atan(5.4433) = 1.38911 gives 240.31.
    {"ThresholdPastTheRange", {170, 80, 300, 8}, StartLuma, StartLumaEntries, {240, 244}, {{0, 244}, {767, 240}}},
    // t beyond 2e9 either way: r = 127.5 -+ 81.2102 * 1.5708 = -0.065 or 255.065.
    {"VarianceExtentMin", {170, 80, 5, Min32}, StartLuma, StartLumaEntries, Zeros, {}},
    {"VarianceExtentMax", {170, 80, 5, Max32}, StartLuma, StartLumaEntries, {255, 255}, {}},
    // t = d / 5 + 1: atan(1) gives 63.72; t = 76.2 at d = 376 gives 1.001
    // and t = 76.4 at d = 377 gives 0.998; falling all the way.
    {"VarianceExtentMinusOne",
     {170, 80, 5, -1},
     StartLuma,
     StartLumaEntries,
     {0, 63},
     {{0, 63}, {376, 1}, {377, 0}, {767, 0}}},
    {"VarianceExtentZero", {170, 80, 5, 0}, StartLuma, StartLumaEntries, {0, 127}, {{0, 127}, {5, 63}}},
    // t from -256 (atan 1.56689: 254.75) to -102.6 (atan 1.56105: 254.27).
    {"VarianceExtentPastTheRange", {170, 80, 5, 256}, StartLuma, StartLumaEntries, {254, 254}, {}},
    // Distance and extent both near 2^31: (d / extent)^2 = 1 within 3e-7,
    // 255 / e = 93.81 everywhere; t = d / -2^31 + 2^31 or d / (2^31 - 1) - (2^31 - 1).
    {"AllMin", {Min32, Min32, Min32, Min32}, {93, 93}, {}, Zeros, {}},
    {"AllMax", {Max32, Max32, Max32, Max32}, {93, 93}, {}, {255, 255}, {}},
    // (v + 1)^2: 255 / e = 93.81, 255 * e^-4 = 4.67, 255 * e^-9 = 0.03; t = 1 - d:
    // 63.72, 127.5, 191.28 (atan(-1)), and at d = 767 atan(766) = 1.56949 gives 254.96.
    {"AllMinusOne",
     {-1, -1, -1, -1},
     {0, 93},
     {{0, 93}, {1, 4}, {2, 0}},
     {63, 254},
     {{0, 63}, {1, 127}, {2, 191}, {767, 254}}},
    {"AllZero", {0, 0, 0, 0}, Zeros, {}, Zeros, {}},
};

// Both passes, the second with 300 dpi.
struct PassFlags {
    int turbo;
    int dpi300;
};
constexpr PassFlags Passes[] = {{0, 0}, {1, 1}};

class ExtremeParameters : public testing::TestWithParam<ParameterCase> {
protected:
    TempDir dir;
};

void ExpectTable(const char* name, const std::uint8_t* table, int size, Bounds bounds,
                 const std::vector<Entry>& entries)
{
    SCOPED_TRACE(name);
    const auto [lowest, highest] = std::minmax_element(table, table + size);
    EXPECT_EQ(*lowest, bounds.lowest);
    EXPECT_EQ(*highest, bounds.highest);
    for (const Entry& entry : entries)
        EXPECT_EQ(table[entry.index], entry.value) << "[" << entry.index << "]";
}

TEST_P(ExtremeParameters, RunAWholeJobWithTheTablesTheFormulasGive)
{
    const ParameterCase& c = GetParam();
    // H = 70: two strips, every row an inner row of one of them.
    const TestImage input = RandomImage(13, 70, 3);
    WriteFileBytes(dir / "in.bmp", EncodeBmp(input));
    // A table of zeros makes every blend weight zero: each of the two blends
    // takes one off every sample (65535 * s >> 16), down to 0.
    const bool weightless = c.luma.highest == 0 || c.variance.highest == 0;

    // The tables a filter of these parameters is made with.
    const ClassicFilter filter(FilterSettings{c.params, false, false}, 13, 69);
    ExpectTable("LumaTable", filter.Tables().luma.data(), LumaTableSize, c.luma, c.lumaEntries);
    ExpectTable("VarianceTable", filter.Tables().variance.data(), VarianceTableSize, c.variance, c.varianceEntries);

    for (const PassFlags& flags : Passes) {
        SCOPED_TRACE(flags.turbo ? "turbo, 300 dpi" : "standard");
        RecordingJobUi job;
        job.settings.turbo = flags.turbo;
        job.settings.dpi300 = flags.dpi300;
        job.settings.parameters = c.params;
        job.inputPath = dir / "in.bmp";
        job.outputPath = dir / "out.bmp";
        ASSERT_EQ(RunImageJob(job, job.settings), JobOutcome::Finished) << testing::PrintToString(job.warnings);

        const TestImage output = DecodeBmp(ReadFileBytes(dir / "out.bmp"));
        ASSERT_EQ(output.width, 13);
        ASSERT_EQ(output.height, 70);
        if (weightless) {
            std::vector<std::uint8_t> expected = input.pixels;
            for (auto& sample : expected)
                sample = static_cast<std::uint8_t>(std::max(sample - 2, 0));
            EXPECT_EQ(output.pixels, expected);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Fields, ExtremeParameters, testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
