// File names that shells, option parsers and format strings trip over, and
// bytes that are not UTF-8, through the whole job and through tessaro-cli:
// every name is taken as it is, byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "filter/FilterParams.h"
#include "job/ImageJob.h"
#include "tests/bmp/BmpTestHelpers.h"
#include "tests/support/RecordingJobUi.h"
#include "tests/support/RunCommand.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestBmp.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

std::vector<std::string> Sorted(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

const std::string OddNames[] = {
    "two words.bmp",
    " blanks around .bmp",
    "-leading-dash.bmp",
    "--force",
    "-",
    "\xff\xfe not utf-8 \xe9.bmp",
    "tab\tand\nnewline.bmp",
    "*?[glob] $HOME `x` 'q' \"dq\" \\.bmp",
    "%s%n%d%%.bmp",
    "\xc3\xa9t\xc3\xa9 utf-8.bmp",
};

// The same picture under a plain name gives the bytes every odd name must give.
class OddFileNames : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        TempDir dir;
        WriteFileBytes(dir / "plain.bmp", Picture());
        RecordingJobUi job;
        job.inputPath = dir / "plain.bmp";
        job.outputPath = dir / "out.bmp";
        ASSERT_EQ(RunImageJob(job, job.settings), JobOutcome::Finished);
        expected = ReadFileBytes(dir / "out.bmp");
    }

    static Bytes Picture() { return EncodeBmp(RandomImage(17, 90, 31)); }

    static Bytes expected;
    TempDir dir;
};

Bytes OddFileNames::expected;

TEST_F(OddFileNames, GoThroughTheJobUnchanged)
{
    for (const std::string& name : OddNames) {
        SCOPED_TRACE(testing::PrintToString(name));
        TempDir folder;
        WriteFileBytes(folder / name, Picture());
        RecordingJobUi job;
        job.inputPath = folder / name;
        job.outputPath = folder / ("Tessaro_" + name);
        EXPECT_EQ(RunImageJob(job, job.settings), JobOutcome::Finished) << testing::PrintToString(job.warnings);
        EXPECT_EQ(job.proposedOutputName, "Tessaro_" + name);
        EXPECT_EQ(FolderEntries(folder.path()), Sorted({"Tessaro_" + name, name}));
        EXPECT_EQ(ReadFileBytes(folder / ("Tessaro_" + name)), expected);
    }
}

// A name is an argument of the warnings, never their format.
TEST_F(OddFileNames, AppearInWarningsAsTheyAre)
{
    const std::string missing = dir / "%s%n%x missing \xff.bmp";
    RecordingJobUi reading;
    reading.inputPath = missing;
    JobOutcome outcome{};
    std::string printed = StderrOf([&] { outcome = RunImageJob(reading, reading.settings); });
    EXPECT_EQ(outcome, JobOutcome::Failed);
    EXPECT_EQ(reading.warnings, std::vector<std::string>{"Unable to read " + missing + "... -1: 0 0 0"});
    EXPECT_EQ(printed, "Cannot open file: " + missing + "\n");

    WriteFileBytes(dir / "in.bmp", Picture());
    const std::string unwritable = dir / "%n%s \xfe folder/out.bmp";
    RecordingJobUi writing;
    writing.inputPath = dir / "in.bmp";
    writing.outputPath = unwritable;
    printed = StderrOf([&] { outcome = RunImageJob(writing, writing.settings); });
    EXPECT_EQ(outcome, JobOutcome::Failed);
    EXPECT_EQ(writing.warnings, std::vector<std::string>{"Unable to write " + unwritable + "... -1: 17 90 24"});
    EXPECT_EQ(printed, "Cannot open file: " + unwritable + "\n");
}

// tessaro-cli run in the folder with the odd name as input: the output
// takes the prefixed name beside it. Names that look like options pass
// after "--", or with a folder in front.
struct CliNameCase {
    std::vector<std::string> args;
    std::string input;
    std::string output;
};

TEST_F(OddFileNames, GoThroughTheCommandLineUnchanged)
{
    std::vector<CliNameCase> cases;
    // "-" is standard input; a file of that name is "./-".
    for (const std::string& name : OddNames)
        cases.push_back({{"--", name == "-" ? "./-" : name}, name, "Tessaro_" + name});
    cases.push_back({{"./-leading-dash.bmp"}, "-leading-dash.bmp", "Tessaro_-leading-dash.bmp"});
    cases.push_back({{"-o", "-out.bmp", "--", "-leading-dash.bmp"}, "-leading-dash.bmp", "-out.bmp"});
    cases.push_back({{"--output=--force", "--", "two words.bmp"}, "two words.bmp", "--force"});
    cases.push_back({{"-o", "\xff.bmp", "%s%n%d%%.bmp"}, "%s%n%d%%.bmp", "\xff.bmp"});

    for (const CliNameCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        TempDir folder;
        WriteFileBytes(folder / c.input, Picture());
        std::vector<std::string> argv = {TESSARO_CLI, "-q"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const CommandResult result = RunCommand(argv, {folder.path().string()});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(FolderEntries(folder.path()), Sorted({c.input, c.output}));
        EXPECT_EQ(ReadFileBytes(folder / c.output), expected);
    }
}

TEST_F(OddFileNames, FailingOnTheCommandLineAreReportedAsTheyAre)
{
    const std::string name = "%n%s missing \xff.bmp";
    const CommandResult result = RunCommand({TESSARO_CLI, "-q", "--", name}, {dir.path().string()});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "tessaro-cli: Cannot open file: " + name + "\ntessaro-cli: Unable to read " + name +
                              "... -1: 0 0 0\ntessaro-cli: there is no such file\n");
    EXPECT_TRUE(FolderEntries(dir.path()).empty());
}

}  // namespace
