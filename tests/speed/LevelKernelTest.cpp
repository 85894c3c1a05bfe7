// Each of the eight kernels at each fused level against its plain form, on
// strips from 1 x 1 up, with output planes full of values that must survive
// outside the kernel's range.
#include <gtest/gtest.h>
#include <random>

#include "filter/Kernels.h"
#include "tests/speed/LevelComparison.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Elements = std::vector<std::int32_t>;

// The numeric value of a kernel seeds its test data, so reordering the list changes the samples
// each kernel sees. A new kernel also needs a case in KernelName and RunKernel and an entry in the
// instantiation at the end.
enum class Kernel {
    AverageVertical,
    AverageHorizontal,
    GradientVertical,
    GradientHorizontal,
    GradientVerticalTurbo,
    GradientHorizontalTurbo,
    SmoothVertical,
    SmoothHorizontal
};

const char* KernelName(Kernel k)
{
    switch (k) {
    case Kernel::AverageVertical: return "AverageVertical";
    case Kernel::AverageHorizontal: return "AverageHorizontal";
    case Kernel::GradientVertical: return "GradientVertical";
    case Kernel::GradientHorizontal: return "GradientHorizontal";
    case Kernel::GradientVerticalTurbo: return "GradientVerticalTurbo";
    case Kernel::GradientHorizontalTurbo: return "GradientHorizontalTurbo";
    case Kernel::SmoothVertical: return "SmoothVertical";
    case Kernel::SmoothHorizontal: return "SmoothHorizontal";
    }
    // Reached only by a value outside the enumeration, since each enumerator returns above.
    return "?";
}

void PrintTo(Kernel k, std::ostream* out)
{
    *out << KernelName(k);
}

// Averages and gradients read the byte strip, while the two smoothings read the elements of in.
// Only the averages take dpi300; for the other six kernels the flag changes nothing in the call.
void RunKernel(const KernelTable& table, Kernel k, const Bytes& strip, const Elements& in, int W, int R, int B,
               int dpi300, Elements& out)
{
    switch (k) {
    case Kernel::AverageVertical: table.averageVertical(strip.data(), W, R, B, dpi300, out.data()); break;
    case Kernel::AverageHorizontal: table.averageHorizontal(strip.data(), W, R, B, dpi300, out.data()); break;
    case Kernel::GradientVertical: table.gradientVertical(strip.data(), W, R, B, out.data()); break;
    case Kernel::GradientHorizontal: table.gradientHorizontal(strip.data(), W, R, B, out.data()); break;
    case Kernel::GradientVerticalTurbo: table.gradientVerticalTurbo(strip.data(), W, R, B, out.data()); break;
    case Kernel::GradientHorizontalTurbo: table.gradientHorizontalTurbo(strip.data(), W, R, B, out.data()); break;
    case Kernel::SmoothVertical: table.smoothVertical(in.data(), W, R, B, out.data()); break;
    case Kernel::SmoothHorizontal: table.smoothHorizontal(in.data(), W, R, B, out.data()); break;
    }
}

class LevelKernels : public testing::TestWithParam<std::tuple<FilterLevel, Kernel>> {};

// Runs the plain kernel and the kernel of the tested level on identical input, starting from
// identical output planes, and compares the whole planes rather than just the part a kernel is
// meant to write.
TEST_P(LevelKernels, WriteThePlainValuesOverThePlainRange)
{
    const auto [level, kernel] = GetParam();
    const std::string missing = MissingOnThisCpu(level);
    if (!missing.empty())
        GTEST_SKIP() << missing;
    // The seed depends on the kernel alone, so a kernel meets the same data at each level and a
    // failure at one level can be set against another. The generator runs on through the loops,
    // giving every size fresh values.
    std::mt19937 random(static_cast<std::uint32_t>(kernel) + 17);
    const int widths[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 21, 22, 23, 31, 32, 33, 63, 64, 65, 97, 300};
    const int rowCounts[] = {1, 2, 3, 4, 5, 6, 7, 9, 68, 69};
    for (const int B : {3, 4})
        for (const int W : widths)
            for (const int R : rowCounts)
                for (const int dpi300 : {0, 1}) {
                    SCOPED_TRACE(testing::Message() << KernelName(kernel) << ", W = " << W << ", R = " << R
                                                    << ", B = " << B << ", flag " << dpi300);
                    // The cast comes first so that the whole product is computed as size_t. The
                    // largest case is 4 * 300 * 69 = 82800 elements.
                    const std::size_t n = static_cast<std::size_t>(B) * W * R;
                    Bytes strip(n);
                    for (auto& sample : strip)
                        sample = static_cast<std::uint8_t>(random());
                    Elements in(n), before(n);
                    // Fifteen draws in sixteen give 0..765, which is 3 * 255 at most. The rest
                    // cover -8388608..8388607: the cast to a signed type comes before the
                    // subtraction, so a draw of 0 becomes -8388608 instead of wrapping to a large
                    // unsigned number.
                    for (auto& element : in)  // gradients, and now and then a wild leftover
                        element = random() % 16 ? static_cast<std::int32_t>(random() % 766)
                                                : static_cast<std::int32_t>(random() % (1u << 24)) - (1 << 23);
                    for (auto& element : before)
                        element = static_cast<std::int32_t>(random());
                    // Both planes start as copies of the same random values. An element that just
                    // one of the two kernels writes therefore shows up as a difference, unless the
                    // value written happens to equal the old one.
                    Elements plain = before, fused = before;
                    RunKernel(KernelsFor(FilterLevel::Plain), kernel, strip, in, W, R, B, dpi300, plain);
                    RunKernel(KernelsFor(level), kernel, strip, in, W, R, B, dpi300, fused);
                    // ASSERT leaves the test at the first differing size, and the trace above
                    // names that size.
                    ASSERT_EQ(FirstElementDifference(plain, fused, W, level), "");
                }
}

// Joins level and kernel into one name, since GoogleTest needs a distinct name for each pair that
// Combine produces.
std::string KernelCaseName(const testing::TestParamInfo<std::tuple<FilterLevel, Kernel>>& info)
{
    return LevelCaseName(std::get<0>(info.param)) + "_" + KernelName(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(Levels, LevelKernels,
                         testing::Combine(testing::ValuesIn(FusedLevels),
                                          testing::Values(Kernel::AverageVertical, Kernel::AverageHorizontal,
                                                          Kernel::GradientVertical, Kernel::GradientHorizontal,
                                                          Kernel::GradientVerticalTurbo,
                                                          Kernel::GradientHorizontalTurbo, Kernel::SmoothVertical,
                                                          Kernel::SmoothHorizontal)),
                         KernelCaseName);

}  // namespace
