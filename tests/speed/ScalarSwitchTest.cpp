// The command-line tool gives the same file with TESSARO_SCALAR=1, which
// forces the plain form, as in the best form the CPU runs, for the classic
// filter and the measured descreen; and the switch takes effect.
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "filter/FilterForm.h"
#include "tests/speed/LevelComparison.h"
#include "tests/support/RunCommand.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestBmp.h"

namespace {

// Checks the scalar switch at two levels: from outside, by running the command-line tool, and from
// inside, by asking which filter form a process picked. The parameterized test writes one random
// picture, filters it with TESSARO_SCALAR set to 1 and then to 0, and compares the two files by
// size, headers and samples. The LevelChoice tests change the variable in a child process before
// the first call of ActiveFilterForm, and hand the answer back as the child's exit code.
struct ToolCase {
    std::int32_t width;
    std::int32_t height;
    std::vector<std::string> flags;
};

void PrintTo(const ToolCase& c, std::ostream* out)
{
    *out << c.width << " x " << c.height;
    for (const auto& flag : c.flags)
        *out << " " << flag;
}

class ScalarSwitch : public testing::TestWithParam<ToolCase> {};

TEST_P(ScalarSwitch, SameFileWithAndWithoutTheSwitch)
{
    const ToolCase& c = GetParam();
    TempDir dir;
    const std::string input = dir / "in.bmp";
    WriteFileBytes(input, EncodeBmp(RandomImage(c.width, c.height, static_cast<std::uint32_t>(c.width + c.height))));
    auto run = [&](const char* scalar, const std::string& output) {
        // env sets the variable for the tool's process alone, so the test's own environment and
        // the form chosen here stay as they were.
        std::vector<std::string> args = {"/usr/bin/env", std::string("TESSARO_SCALAR=") + scalar, TESSARO_CLI, "-q"};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        args.insert(args.end(), {"-o", output, input});
        const CommandResult result = RunCommand(args);
        EXPECT_EQ(result.exitCode, 0) << result.err;
    };
    run("1", dir / "plain.bmp");
    run("0", dir / "best.bmp");
    const auto plainFile = ReadFileBytes(dir / "plain.bmp");
    const auto bestFile = ReadFileBytes(dir / "best.bmp");
    // The sizes must agree before std::equal, which gets no end for the second file and would read
    // past a shorter one.
    ASSERT_EQ(plainFile.size(), bestFile.size());
    EXPECT_TRUE(std::equal(plainFile.begin(), plainFile.begin() + 54, bestFile.begin())) << "headers";
    EXPECT_EQ(
        FirstSampleDifference(DecodeBmp(plainFile).pixels, DecodeBmp(bestFile).pixels, c.width, ActiveFilterForm()),
        "");
}

INSTANTIATE_TEST_SUITE_P(Images, ScalarSwitch,
                         testing::Values(ToolCase{4960, 70, {}}, ToolCase{301, 191, {"--turbo"}},
                                         ToolCase{1, 130, {"--dpi300"}}, ToolCase{777, 129, {"--turbo", "--dpi300"}},
                                         ToolCase{4960, 150, {"--auto", "--screen-period", "4"}},
                                         ToolCase{301, 191, {"--auto", "--screen-period", "11.3"}},
                                         ToolCase{1, 40, {"--auto", "--screen-period", "2"}}));

// Each check runs in a fresh process, where the form is not chosen yet.
class LevelChoice : public testing::Test {
protected:
    // The threadsafe style starts the test program anew for each death test instead of only
    // forking, so nothing set up earlier is inherited.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(LevelChoice, ScalarSwitchForcesThePlainPath)
{
    EXPECT_EXIT(
        {
            setenv("TESSARO_SCALAR", "1", 1);
            std::exit(ActiveFilterForm() == FilterForm::Plain ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(LevelChoice, WithoutTheSwitchTheBestSupportedLevelRuns)
{
    // Plain is refused outright, so this needs a CPU with another supported form. With Avx2 but no
    // Avx512, Avx2 passes and Portable fails; with Avx512, only Avx512 passes.
    EXPECT_EXIT(
        {
            unsetenv("TESSARO_SCALAR");
            const FilterForm form = ActiveFilterForm();
            const bool best = FilterFormSupported(form) && form != FilterForm::Plain &&
                              (form == FilterForm::Avx512 || !FilterFormSupported(FilterForm::Avx512)) &&
                              (form != FilterForm::Portable || !FilterFormSupported(FilterForm::Avx2));
            std::exit(best ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
