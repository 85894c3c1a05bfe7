// The public PNG and TIFF test files through the whole job, both
// descreenings: what the readers open is written, in its own kind; 16-bit
// pictures only by the measured descreen, which keeps their depth; what the
// readers refuse, the job refuses with its read warning and leaves nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "job/ImageJob.h"
#include "tests/formats/FormatsTestSupport.h"
#include "tests/support/RecordingJobUi.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Runs while the tests are being registered, so a missing directory throws before any test body
// starts. Subdirectories are not entered.
std::vector<std::string> PublicFiles()
{
    std::vector<std::string> files;
    for (const char* set : {"png/pngsuite", "png/testpngs", "png/crashers", "tiff"})
        for (const auto& entry : fs::directory_iterator(std::string(TESSARO_TEST_DATA) + "/" + set)) {
            const std::string name = entry.path().filename().string();
            if (entry.is_regular_file() && name.find("README") == std::string::npos &&
                name.find("LICENSE") == std::string::npos)
                files.push_back(entry.path().string());
        }
    // A directory is listed in no particular order; sorting keeps the order of the tests the same
    // from run to run.
    std::sort(files.begin(), files.end());
    return files;
}

struct JobRun {
    JobOutcome outcome;
    std::vector<std::string> warnings;
};

// The warnings are copied out because the recording interface ends with this call.
JobRun RunJob(const std::string& input, const std::string& output, const JobSettings& settings)
{
    RecordingJobUi job;
    job.inputPath = input;
    job.outputPath = output;
    const JobOutcome outcome = RunImageJob(job, settings);
    return {outcome, job.warnings};
}

class PublicFile : public testing::TestWithParam<std::string> {};

TEST_P(PublicFile, IsWrittenInItsKindOrRefusedCleanly)
{
    const std::string& input = GetParam();
    // What the readers make of the file's first page decides what the job must do.
    const formats::test::ReadBack read = formats::test::ReadPages(input);
    // An error counts even if some pages were read before it: such a file must be refused as a
    // whole. A readable file has at least one page, which the use of pages[0] below relies on.
    const bool readable = !read.pages.empty() && !read.error;
    TempDir dir;
    // The three PNG sets lie under png/, so the directory alone is enough to match, whatever a
    // file is called.
    const std::string extension = input.find("png") != std::string::npos ? ".png" : ".tif";
    JobSettings measured;
    measured.mode = DescreenMode::Measured;
    measured.screenPeriod = 4;
    for (const JobSettings& settings : {JobSettings(), measured}) {
        const bool classic = settings.mode == DescreenMode::Classic;
        SCOPED_TRACE(classic ? "classic" : "measured");
        // Each mode has its own output name, so a file written in the classic pass can't upset the
        // check for a missing output in the measured one.
        const std::string output = dir / ((classic ? "classic" : "measured") + extension);
        const JobRun run = RunJob(input, output, settings);
        if (!readable) {
            EXPECT_EQ(run.outcome, JobOutcome::Failed);
            ASSERT_EQ(run.warnings.size(), 1u);
            // Only the start is compared, since rfind from position 0 matches nowhere else; the
            // numbers that end the warning are left open.
            EXPECT_EQ(run.warnings[0].rfind("Unable to read " + input, 0), 0u) << run.warnings[0];
            EXPECT_FALSE(fs::exists(output));
            continue;
        }
        const formats::ImageInfo& in = read.pages[0].info;
        // The classic filter refuses 16-bit samples. Comparing the whole list also proves that
        // this was the sole warning.
        if (classic && in.bitsPerSample == 16) {
            EXPECT_EQ(run.warnings, std::vector<std::string>{"You need a 24 bits/pixel image !"});
            EXPECT_FALSE(fs::exists(output));
            continue;
        }
        ASSERT_EQ(run.outcome, JobOutcome::Finished) << testing::PrintToString(run.warnings);
        const formats::test::ReadBack out = formats::test::ReadPages(output);
        ASSERT_FALSE(out.error) << out.error.message;
        // Every page must come through, though only the first has its size and kind compared
        // below.
        ASSERT_EQ(out.pages.size(), read.pages.size());
        EXPECT_EQ(out.pages[0].info.width, in.width);
        EXPECT_EQ(out.pages[0].info.height, in.height);
        EXPECT_EQ(out.pages[0].info.channels, in.channels);
        EXPECT_EQ(out.pages[0].info.bitsPerSample, in.bitsPerSample);
    }
}

// The directory goes in front to keep files of the same name in two sets apart, as test names must
// be unique. They may hold only letters, digits and underscores, so tiff/a-b.tif becomes
// tiff_a_b_tif.
INSTANTIATE_TEST_SUITE_P(Files, PublicFile, testing::ValuesIn(PublicFiles()), [](const auto& info) {
    std::string name = fs::path(info.param).parent_path().filename().string() + "_" +
                       fs::path(info.param).filename().string();
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
});

}  // namespace
