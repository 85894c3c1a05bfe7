// The whole job over every BMP Suite file: 24-bit files come out filtered,
// 8-bit files are refused as such, everything else as unreadable; nothing
// crashes and nothing is left behind.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>

#include "job/ImageJob.h"
#include "tests/support/BmpSuiteTable.h"
#include "tests/support/RecordingJobUi.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestBmp.h"

namespace {

using bmpsuite::SuiteFile;

class BmpSuiteJob : public testing::TestWithParam<SuiteFile> {};

TEST_P(BmpSuiteJob, EndsAsTheFileDeserves)
{
    const SuiteFile& file = GetParam();
    const std::string input = std::string(TESSARO_TEST_DATA) + "/bmpsuite/" + file.name;
    TempDir dir;
    RecordingJobUi ui;
    ui.inputPath = input;
    ui.outputPath = dir / "out.bmp";

    const JobOutcome outcome = RunImageJob(ui, ui.settings);

    // reallybig.bmp declares 3000000 x 2000000 pixels but holds 24 KB of them.
    const bool complete24 = file.outcome == bmpsuite::Opens24 && file.width != 3000000;
    if (complete24) {
        EXPECT_EQ(outcome, JobOutcome::Finished);
        const TestImage output = DecodeBmp(ReadFileBytes(dir / "out.bmp"));
        EXPECT_EQ(output.width, file.width);
        EXPECT_EQ(output.height, file.height);
    } else {
        EXPECT_EQ(outcome, JobOutcome::Failed);
        ASSERT_EQ(ui.warnings.size(), 1u);
        std::string expected;
        if (file.outcome == bmpsuite::Opens8)
            expected = "You need a 24 bits/pixel image !";
        else if (file.outcome == bmpsuite::Refused)
            expected = "Unable to read " + input + "... -1: 0 0 0";
        else
            expected = "Unable to read " + input + "... -1: 3000000 2000000 24";
        EXPECT_EQ(ui.warnings[0], expected);
        EXPECT_FALSE(std::filesystem::exists(dir / "out.bmp"));
    }
    EXPECT_EQ(ui.cursorDepth, 0);
}

INSTANTIATE_TEST_SUITE_P(Files, BmpSuiteJob, testing::ValuesIn(bmpsuite::SuiteFiles), [](const auto& info) {
    std::string name = info.param.name;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
});

}  // namespace
