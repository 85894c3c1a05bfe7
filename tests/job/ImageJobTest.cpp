// The image job end to end through a recording user interface: the order of
// its operations, its warnings, and what it gives back on every way out.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/resource.h>
#include <unistd.h>

#include "filter/FilterParams.h"
#include "job/ImageJob.h"
#include "tests/support/RecordingJobUi.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestBmp.h"

namespace fs = std::filesystem;

namespace {

// Runs the image job on real BMP files in a temporary folder, with a recording interface that
// answers from preset paths. A test writes an input, sets the paths, calls RunImageJob, then
// compares the recorded events, warnings and positions and the files on disk. Hooks on the output
// choice and on progress let a test change the disk or the process limits in the middle of a job.
// Tests that lower a resource limit run the job in a child process.
class ImageJobTest : public testing::Test {
protected:
    std::string WriteInput(const TestImage& image, const BmpFields& fields = {}, const std::string& name = "photo.bmp")
    {
        const std::string path = dir / name;
        WriteFileBytes(path, EncodeBmp(image, fields));
        return path;
    }

    // Sets up a job from the given input to Tessaro_photo.bmp in the same folder.
    void Choose(const std::string& input)
    {
        // Both answers are set before the job starts; a path left unset counts as the user
        // cancelling that choice, which the two cancelling tests rely on.
        ui.inputPath = input;
        ui.outputPath = dir / "Tessaro_photo.bmp";
    }

    // The job gave back everything and left nothing but the input behind.
    void ExpectReleasedLeavingOnly(const std::vector<std::string>& names)
    {
        EXPECT_EQ(ui.cursorDepth, 0);
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(dir.path()))
            left.push_back(entry.path().filename().string());
        // Directory order is unspecified, so the names are sorted, and callers must pass theirs in
        // byte order: capitals come first, which puts Tessaro_photo.bmp before photo.bmp.
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, names);
    }

    TempDir dir;
    RecordingJobUi ui;
};

struct HeightCase {
    std::int32_t height;
    // Height minus 64, so it is negative for an image shorter than one full step: 50 gives -14,
    // 200 gives 136.
    std::int64_t rangeUpper;
    std::vector<long long> positions;
};

void PrintTo(const HeightCase& c, std::ostream* os)
{
    *os << "H = " << c.height;
}

class JobHeights : public ImageJobTest, public testing::WithParamInterface<std::tuple<HeightCase, int>> {};

TEST_P(JobHeights, WritesEveryRowOnceAndMovesTheBarPerStrip)
{
    const auto& [c, turbo] = GetParam();
    // Nine pixels take 27 bytes, which BMP pads to 28, so the row padding is exercised as well.
    const TestImage input = RandomImage(9, c.height, 7);
    const std::string path = WriteInput(input);
    Choose(path);
    ui.settings.turbo = turbo;
    const auto before = ReadFileBytes(path);

    ASSERT_EQ(RunImageJob(ui, ui.settings), JobOutcome::Finished);

    // The whole sequence is compared, so an extra, missing or swapped call fails. For H = 65 the
    // middle is range 0..1, pos 0, pos 64, and the bar goes back to 0 after the cursor is off.
    std::vector<std::string> expected = {"choose input", "cursor on", "choose output",
                                         "range 0.." + std::to_string(c.rangeUpper)};
    for (long long p : c.positions)
        expected.push_back("pos " + std::to_string(p));
    expected.push_back("cursor off");
    expected.push_back("pos 0");
    EXPECT_EQ(ui.events, expected);
    EXPECT_TRUE(ui.warnings.empty());

    const TestImage output = DecodeBmp(ReadFileBytes(*ui.outputPath));
    EXPECT_EQ(output.width, 9);
    EXPECT_EQ(output.height, c.height);
    EXPECT_EQ(ReadFileBytes(path), before) << "the input is only read";

    // Given back in order: the input before the cursor.
    ASSERT_TRUE(ui.atCursorOff && ui.atProgressReset);
    EXPECT_FALSE(ui.atCursorOff->inputOpen);
    ExpectReleasedLeavingOnly({"Tessaro_photo.bmp", "photo.bmp"});
}

// The heights sit around the step of 64: 64 is done in one strip, 65 needs a second. Each height
// runs with turbo 0 and 1, twelve tests in all.
INSTANTIATE_TEST_SUITE_P(WorkedExamples, JobHeights,
                         testing::Combine(testing::Values(HeightCase{1, -63, {0}}, HeightCase{50, -14, {0}},
                                                          HeightCase{64, 0, {0}}, HeightCase{65, 1, {0, 64}},
                                                          HeightCase{128, 64, {0, 64}},
                                                          HeightCase{200, 136, {0, 64, 128, 192}}),
                                          testing::Values(0, 1)),
                         [](const auto& info) {
                             return "H" + std::to_string(std::get<0>(info.param).height) +
                                    (std::get<1>(info.param) ? "Turbo" : "Standard");
                         });

TEST_F(ImageJobTest, ProposesThePrefixedInputNameForTheOutput)
{
    Choose(WriteInput(RandomImage(4, 4, 1)));
    ASSERT_EQ(RunImageJob(ui, ui.settings), JobOutcome::Finished);
    EXPECT_EQ(ui.proposedOutputName, "Tessaro_photo.bmp");
}

TEST_F(ImageJobTest, ZeroHeightGivesHeadersOnly)
{
    Choose(WriteInput(TestImage{5, 0, {}}));
    ASSERT_EQ(RunImageJob(ui, ui.settings), JobOutcome::Finished);
    const auto bytes = ReadFileBytes(*ui.outputPath);
    EXPECT_EQ(bytes.size(), 54u);
    EXPECT_EQ(DecodeBmp(bytes).height, 0);
    EXPECT_TRUE(ui.positions.empty());
    EXPECT_EQ(ui.events.back(), "pos 0");
}

TEST_F(ImageJobTest, TopDownFileIsFilteredInStoredOrderAndStaysTopDown)
{
    TestImage bottomUp = RandomImage(11, 70, 3);
    TestImage topDown = bottomUp;
    // Only the sign changes: both files hold the same rows in the same stored order, so the
    // filtered pixels must match byte for byte.
    topDown.height = -70;

    Choose(WriteInput(bottomUp, {}, "up.bmp"));
    ui.outputPath = dir / "up-out.bmp";
    ASSERT_EQ(RunImageJob(ui, ui.settings), JobOutcome::Finished);
    RecordingJobUi second;
    second.inputPath = WriteInput(topDown, {}, "down.bmp");
    second.outputPath = dir / "down-out.bmp";
    ASSERT_EQ(RunImageJob(second, second.settings), JobOutcome::Finished);

    const TestImage up = DecodeBmp(ReadFileBytes(dir / "up-out.bmp"));
    const TestImage down = DecodeBmp(ReadFileBytes(dir / "down-out.bmp"));
    EXPECT_EQ(down.height, -70);
    EXPECT_EQ(down.pixels, up.pixels);
    EXPECT_EQ(second.positions, (std::vector<long long>{0, 64}));
}

TEST_F(ImageJobTest, CancellingTheInputChoiceDoesNothingElse)
{
    ASSERT_EQ(RunImageJob(ui, ui.settings), JobOutcome::Cancelled);
    EXPECT_EQ(ui.events, (std::vector<std::string>{"choose input"}));
}

TEST_F(ImageJobTest, CancellingTheOutputChoiceClosesTheInputSilently)
{
    ui.inputPath = WriteInput(RandomImage(6, 10, 2));
    ASSERT_EQ(RunImageJob(ui, ui.settings), JobOutcome::Cancelled);
    EXPECT_EQ(ui.events, (std::vector<std::string>{"choose input", "cursor on", "choose output", "cursor off"}));
    ASSERT_TRUE(ui.atCursorOff);
    EXPECT_FALSE(ui.atCursorOff->inputOpen);
    ExpectReleasedLeavingOnly({"photo.bmp"});
}

// Failures before the output is chosen: the warning, then the cursor goes
// off with the input closed; the output is never asked for.
TEST_F(ImageJobTest, FailuresBeforeTheOutputChoiceWarnAndGiveBackTheInput)
{
    struct Case {
        std::string name;
        std::string input;
        std::string warning;
    };
    const std::string missing = dir / "missing.bmp";

    const std::string eight = dir / "eight.bmp";
    {
        // 8 bits per pixel, W = 24, with a palette: each row is 24 bytes,
        // as long as a 24-bit row of W = 8.
        BmpFields eightBit;
        eightBit.bitCount = 8;
        eightBit.offBits = 0;
        eightBit.gap.assign(1024, 0);
        // The 72 data bytes also fit 3 rows of 24 one-byte pixels, so the row length cannot give
        // the file away and the bit depth itself has to be checked.
        auto bytes = EncodeBmp(TestImage{8, 3, std::vector<std::uint8_t>(8 * 3 * 3, 9)}, eightBit);
        bytes[18] = 24;  // biWidth
        WriteFileBytes(eight, bytes);
    }
    const std::string truncated = dir / "cut.bmp";
    {
        auto bytes = EncodeBmp(RandomImage(10, 20, 4));
        bytes.resize(bytes.size() - 40);  // most of the last row
        WriteFileBytes(truncated, bytes);
    }
    const std::string negativeWidth = dir / "negative.bmp";
    {
        auto bytes = EncodeBmp(TestImage{0, 4, {}});
        bytes[18] = 0xFB, bytes[19] = 0xFF, bytes[20] = 0xFF, bytes[21] = 0xFF;  // W = -5
        WriteFileBytes(negativeWidth, bytes);
    }

    // The last three numbers are width, height and bits per pixel. They are 0 for the missing
    // file, whose header could not be read.
    const std::vector<Case> cases = {
        {"open fails", missing, "Unable to read " + missing + "... -1: 0 0 0"},
        {"8 bits", eight, "You need a 24 bits/pixel image !"},
        {"truncated pixel data", truncated, "Unable to read " + truncated + "... -1: 10 20 24"},
        {"negative width", negativeWidth, "Unable to allocate image !"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingJobUi job;
        job.inputPath = c.input;
        job.outputPath = dir / "out.bmp";
        EXPECT_EQ(RunImageJob(job, job.settings), JobOutcome::Failed);
        EXPECT_EQ(job.events,
                  (std::vector<std::string>{"choose input", "cursor on", "warning: " + c.warning, "cursor off"}));
        ASSERT_TRUE(job.atCursorOff);
        EXPECT_FALSE(job.atCursorOff->inputOpen);
        EXPECT_FALSE(fs::exists(dir / "out.bmp"));
    }
}

TEST_F(ImageJobTest, RefusesTheInputItselfAsOutputByAnyName)
{
    const std::string input = WriteInput(RandomImage(6, 6, 5));
    const auto before = ReadFileBytes(input);
    // Comparing path strings would miss both links, and resolving symlinks would still miss the
    // hard link, which is a second name for the same file. Writing through either would overwrite
    // the input.
    fs::create_symlink(input, dir / "link.bmp");
    fs::create_hard_link(input, dir / "hard.bmp");

    for (const std::string& output : {input, dir / "link.bmp", dir / "hard.bmp"}) {
        SCOPED_TRACE(output);
        RecordingJobUi job;
        job.inputPath = input;
        job.outputPath = output;
        EXPECT_EQ(RunImageJob(job, job.settings), JobOutcome::Failed);
        ASSERT_EQ(job.warnings.size(), 1u);
        EXPECT_NE(job.warnings[0].find(output), std::string::npos) << job.warnings[0];
        EXPECT_EQ(ReadFileBytes(input), before);
        EXPECT_EQ(job.cursorDepth, 0);
    }
}

TEST_F(ImageJobTest, OutputThatCannotBeCreatedWarnsWithTheImageSize)
{
    ui.inputPath = WriteInput(RandomImage(7, 5, 6));
    ui.outputPath = dir / "no-such-folder/out.bmp";
    EXPECT_EQ(RunImageJob(ui, ui.settings), JobOutcome::Failed);
    EXPECT_EQ(ui.warnings, (std::vector<std::string>{"Unable to write " + *ui.outputPath + "... -1: 7 5 24"}));
    ExpectReleasedLeavingOnly({"photo.bmp"});
}

TEST_F(ImageJobTest, InputThatShrinksDuringTheJobIsAReadFailureAndLeavesNoOutput)
{
    const std::string input = WriteInput(RandomImage(10, 200, 8));
    Choose(input);
    // An old output must survive a failed job, so the job may not truncate or replace it before
    // the new one is complete.
    WriteFileBytes(*ui.outputPath, {'o', 'l', 'd'});
    // After the size check, the file loses everything past row 100.
    ui.onChooseOutput = [&] { fs::resize_file(input, 54 + 100 * 32); };

    EXPECT_EQ(RunImageJob(ui, ui.settings), JobOutcome::Failed);
    EXPECT_EQ(ui.warnings, (std::vector<std::string>{"Unable to read " + input + "... -1: 10 200 24"}));
    // Rows 0 to 63 are still there and make the first strip; the second wants rows 64 to 127 but
    // the file now ends after row 99, so it fails before its position is reported.
    EXPECT_EQ(ui.positions, (std::vector<long long>{0}));
    EXPECT_EQ(ReadFileBytes(*ui.outputPath), (std::vector<std::uint8_t>{'o', 'l', 'd'})) << "an earlier file stays";
    ASSERT_TRUE(ui.atCursorOff);
    ExpectReleasedLeavingOnly({"Tessaro_photo.bmp", "photo.bmp"});
}

TEST_F(ImageJobTest, OutputFolderVanishingBeforeTheEndIsAWriteFailure)
{
    fs::create_directory(dir / "out");
    ui.inputPath = WriteInput(RandomImage(10, 100, 9));
    ui.outputPath = dir / "out/result.bmp";
    // The folder goes away at the first progress report, when the output path has already been
    // accepted. Progress is reported again later, and renaming a folder that is gone would throw,
    // hence the check.
    ui.onProgress = [&] {
        if (fs::exists(dir / "out"))
            fs::rename(dir / "out", dir / "moved");
    };

    EXPECT_EQ(RunImageJob(ui, ui.settings), JobOutcome::Failed);
    EXPECT_EQ(ui.warnings, (std::vector<std::string>{"Unable to write " + *ui.outputPath + "... -1: 10 100 24"}));
    // Cleaning up by the old path would miss a file that moved along with its folder.
    EXPECT_TRUE(fs::is_empty(dir / "moved")) << "nothing left behind";
    EXPECT_EQ(ui.cursorDepth, 0);
}

// Runs a job in a child process under a resource limit; exits 0 when the job
// failed after the output choice with the expected warning and left nothing.
void RunLimitedJob(const std::string& input, const std::string& output, int resource, rlim_t limit,
                   const std::string& warning, std::function<void()> onChooseOutput = nullptr)
{
    // Writing past RLIMIT_FSIZE raises SIGXFSZ, which kills the process by default; ignored, it
    // lets the write fail with an error the job can report.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit bound{limit, limit};
    // Soft and hard limits are both set, and an unprivileged process cannot raise a lowered hard
    // limit again, so this must stay in a child process.
    setrlimit(resource, &bound);
    RecordingJobUi job;
    job.inputPath = input;
    job.outputPath = output;
    job.onChooseOutput = std::move(onChooseOutput);
    // A failed expectation in the child would not reach the parent's results, so the checks are
    // joined into one verdict that travels as the exit code.
    const bool failedAsExpected = RunImageJob(job, job.settings) == JobOutcome::Failed &&
                                  job.warnings == std::vector{warning} &&
                                  std::count(job.events.begin(), job.events.end(), "choose output") == 1 &&
                                  !fs::exists(output) && job.cursorDepth == 0;
    std::_Exit(failedAsExpected ? 0 : 1);
}

TEST_F(ImageJobTest, DiskFullDuringTheJobIsAWriteFailureAndLeavesNoOutput)
{
    // 300 rows of 300 bytes plus 54 header bytes make 90,054, well over the limit of 20,000.
    const std::string input = WriteInput(RandomImage(100, 300, 10));
    const std::string output = dir / "out.bmp";
    EXPECT_EXIT(RunLimitedJob(input, output, RLIMIT_FSIZE, 20000, "Unable to write " + output + "... -1: 100 300 24"),
                testing::ExitedWithCode(0), "");
}

#if !defined(__SANITIZE_ADDRESS__)
// Left out under AddressSanitizer, which reserves a vast address range for itself and so clashes
// with an address space limit.
TEST_F(ImageJobTest, FilterMemoryThatCannotBeHadWarnsInsteadOfEndingTheProcess)
{
    // One row 1,000,000 pixels wide. Once the strip blocks (207 MB each) are
    // held and the output is chosen, the address space may grow by 8 MB
    // only: the filter's memory (four planes of 828 MB, or the fused form's
    // 39 MB of rows) cannot be had.
    const std::string input = dir / "wide.bmp";
    // Encoded without pixels; the width is patched in afterwards and the file grown with zeros to
    // 54 + 3,000,000 bytes. A row of that length needs no padding.
    auto bytes = EncodeBmp(TestImage{0, 1, {}});
    const std::int32_t width = 1000000;
    std::memcpy(&bytes[18], &width, 4);
    bytes.resize(54 + 3 * width);
    WriteFileBytes(input, bytes);
    // Runs from inside the output choice. Set before the job, the limit would hit the strip blocks
    // first and the job would end without the output choice that RunLimitedJob requires.
    const auto limitToNow = [] {
        std::ifstream statm("/proc/self/statm");
        rlim_t pages = 0;
        statm >> pages;
        // What is mapped now plus 8 MB: memory the job already holds stays usable, and large new
        // requests fail.
        const rlim_t bytes = pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (rlim_t{8} << 20);
        const rlimit bound{bytes, bytes};
        setrlimit(RLIMIT_AS, &bound);
    };
    EXPECT_EXIT(
        RunLimitedJob(input, dir / "out.bmp", RLIMIT_AS, RLIM_INFINITY, "Unable to allocate image !", limitToNow),
        testing::ExitedWithCode(0), "");
}
#endif

}  // namespace
