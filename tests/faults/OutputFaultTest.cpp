// Outputs that cannot be written or kept: a folder the user may not write
// to, a full disk, names at the file system's length limit, and a folder
// moved away while the job writes into it. Each way an unfinished output is
// kept (unnamed, or hidden where the file system has no unnamed files) is
// taken: a failed job leaves nothing under the output's name, no hidden
// leftovers where they can be removed, and an earlier file of that name as
// it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/statvfs.h>
#include <unistd.h>

#include "filter/FilterParams.h"
#include "job/ImageJob.h"
#include "tests/bmp/BmpTestHelpers.h"
#include "tests/faults/FaultSupport.h"
#include "tests/support/RecordingJobUi.h"
#include "tests/support/RunCommand.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestBmp.h"

namespace fs = std::filesystem;
using faults::Unfinished;

namespace {

using Bytes = std::vector<std::uint8_t>;
const Bytes EarlierContent = {'e', 'a', 'r', 'l', 'i', 'e', 'r'};

std::string KindName(const testing::TestParamInfo<Unfinished>& info)
{
    return faults::NameOf(info.param);
}

// Test folders that a user without root's rights can enter.
class OutputFolderTest : public testing::Test {
protected:
    void SetUp() override { fs::permissions(dir.path(), fs::perms::all); }

    std::string WriteInput(std::int32_t width, std::int32_t height)
    {
        const std::string path = dir / "photo.bmp";
        WriteFileBytes(path, EncodeBmp(RandomImage(width, height, 5)));
        fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        return path;
    }

    TempDir dir;
};

// Every entry of folder is keep, or the hidden name of an unfinished fileName.
std::string LeftoversBesides(const std::string& folder, const std::vector<std::string>& keep,
                             const std::string& fileName, bool hiddenAllowed)
{
    std::string found;
    for (const auto& name : FolderEntries(folder)) {
        if (std::find(keep.begin(), keep.end(), name) != keep.end())
            continue;
        if (hiddenAllowed && faults::IsUnfinishedNameFor(name, fileName))
            continue;
        found += "left behind: " + name + "\n";
    }
    return found;
}

// The parts of a job's record that tell how it ended.
std::string Describe(JobOutcome outcome, const RecordingJobUi& job)
{
    return "outcome " + std::to_string(static_cast<int>(outcome)) + ", events " + testing::PrintToString(job.events);
}

// Whether the job got as far as the strip loop (it sets the progress range first).
bool StartedTheStrips(const RecordingJobUi& job)
{
    return std::any_of(job.events.begin(), job.events.end(), [](const auto& e) { return e.rfind("range", 0) == 0; });
}

// Each case once per way of keeping the unfinished output.
class OutputFaults : public OutputFolderTest, public testing::WithParamInterface<Unfinished> {};

using UserMayNotWrite = OutputFaults;

TEST_P(UserMayNotWrite, FolderRefusesTheOutputAndAnEarlierFileStays)
{
    const std::string input = WriteInput(6, 70);
    const std::string shut = dir / "shut";
    fs::create_directory(shut);
    WriteFileBytes(shut + "/earlier.bmp", EarlierContent);
    fs::permissions(shut, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    const Unfinished kind = GetParam();

    const std::string report = faults::InChild([&]() -> std::string {
        if (auto why = faults::BecomeUnprivileged(dir.path()); !why.empty())
            return why;
        const faults::UnfinishedKindSetting setting(kind);
        std::string failures;
        for (const std::string name : {"new.bmp", "earlier.bmp"}) {
            const std::string output = shut + "/" + name;
            RecordingJobUi job;
            job.inputPath = input;
            job.outputPath = output;
            const auto outcome = RunImageJob(job, job.settings);
            const std::vector<std::string> expected = {"choose input", "cursor on", "choose output",
                                                       "warning: Unable to write " + output + "... -1: 6 70 24",
                                                       "cursor off"};
            if (outcome != JobOutcome::Failed || job.events != expected)
                failures += name + ": " + Describe(outcome, job) + "\n";
        }
        return failures;
    });
    if (faults::IsSkip(report))
        GTEST_SKIP() << report;
    EXPECT_EQ(report, "");
    EXPECT_EQ(FolderEntries(shut), std::vector<std::string>{"earlier.bmp"});
    EXPECT_EQ(ReadFileBytes(shut + "/earlier.bmp"), EarlierContent);
}

// The folder turns read-only after the output was begun: the finished file
// cannot be put in it. An unnamed file leaves nothing; a hidden one cannot
// be removed from such a folder either, and stays hidden.
TEST_P(UserMayNotWrite, FolderShutDuringTheJobLeavesNothingUnderTheName)
{
    const std::string input = WriteInput(6, 200);
    const std::string folder = dir / "out";
    const Unfinished kind = GetParam();

    const std::string report = faults::InChild([&]() -> std::string {
        if (auto why = faults::BecomeUnprivileged(dir.path()); !why.empty())
            return why;
        fs::create_directory(folder);
        const faults::UnfinishedKindSetting setting(kind);
        RecordingJobUi job;
        job.inputPath = input;
        job.outputPath = folder + "/result.bmp";
        job.onProgress = [&] { fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec); };
        const auto outcome = RunImageJob(job, job.settings);
        std::string failures;
        if (outcome != JobOutcome::Failed ||
            job.warnings != std::vector<std::string>{"Unable to write " + *job.outputPath + "... -1: 6 200 24"})
            failures += Describe(outcome, job) + "\n";
        const bool unnamed = kind == Unfinished::Unnamed && faults::MakesUnnamedFiles(dir.path());
        return failures + LeftoversBesides(folder, {}, "result.bmp", !unnamed);
    });
    if (faults::IsSkip(report))
        GTEST_SKIP() << report;
    EXPECT_EQ(report, "");
}

INSTANTIATE_TEST_SUITE_P(Kinds, UserMayNotWrite, testing::Values(Unfinished::Unnamed, Unfinished::Hidden), KindName);

// A small disk of its own (root only): the rows do not fit, or nothing fits
// at all. The job fails with the write warning, and every block it took is
// free again: no file, named, hidden or still open, holds any.
struct FullDiskCase {
    const char* label;
    bool earlierFile;  // an earlier file under the output's name
    bool filledUp;     // the disk is full before the job starts
};

class FullDisk : public OutputFaults {};

TEST_P(FullDisk, IsAWriteFailureThatFreesEveryBlock)
{
    // 100 x 300 pixels: 54 + 300 * 300 bytes, more than the 64 KiB disk.
    const std::string input = WriteInput(100, 300);
    const std::string disk = dir / "disk";
    fs::create_directory(disk);
    const Unfinished kind = GetParam();
    const FullDiskCase cases[] = {
        {"rows do not fit", false, false},
        {"rows do not fit, earlier file", true, false},
        {"nothing fits", false, true},
    };

    const std::string report = faults::InChild([&]() -> std::string {
        if (auto why = faults::MountSmallDisk(disk, 64 * 1024); !why.empty())
            return why;
        const faults::UnfinishedKindSetting setting(kind);
        std::string failures;
        for (const FullDiskCase& c : cases) {
            const std::string output = disk + "/out.bmp";
            std::vector<std::string> kept;
            if (c.earlierFile) {
                WriteFileBytes(output, EarlierContent);
                kept.push_back("out.bmp");
            }
            if (c.filledUp) {
                WriteFileBytes(disk + "/filler", Bytes(64 * 1024 - 1));  // what fits of it
                kept.push_back("filler");
            }
            struct statvfs before {
            }, after{};
            statvfs(disk.c_str(), &before);

            RecordingJobUi job;
            job.inputPath = input;
            job.outputPath = output;
            const auto outcome = RunImageJob(job, job.settings);
            statvfs(disk.c_str(), &after);

            const std::string trace = std::string(c.label) + ": ";
            if (outcome != JobOutcome::Failed ||
                job.warnings != std::vector<std::string>{"Unable to write " + output + "... -1: 100 300 24"})
                failures += trace + Describe(outcome, job) + "\n";
            if (c.filledUp && StartedTheStrips(job))
                failures += trace + "the job went on past a failed create\n";
            if (after.f_bfree != before.f_bfree)
                failures += trace + std::to_string(before.f_bfree - after.f_bfree) + " blocks still taken\n";
            if (c.earlierFile && ReadFileBytes(output) != EarlierContent)
                failures += trace + "the earlier file changed\n";
            const std::string left = LeftoversBesides(disk, kept, "out.bmp", false);
            failures += left.empty() ? "" : trace + left;
            if (job.cursorDepth != 0)
                failures += trace + "the job kept something\n";
            for (const auto& name : FolderEntries(disk))
                fs::remove(disk + "/" + name);
        }
        return failures;
    });
    if (faults::IsSkip(report))
        GTEST_SKIP() << report;
    EXPECT_EQ(report, "");
}

INSTANTIATE_TEST_SUITE_P(Kinds, FullDisk, testing::Values(Unfinished::Unnamed, Unfinished::Hidden), KindName);

// Whatever holds the unfinished output while the job runs: nothing in the
// folder for an unnamed file, one hidden name for the output otherwise.
std::string UnfinishedHolding(const std::string& folder, const std::string& fileName, Unfinished kind)
{
    const auto entries = FolderEntries(folder);
    if (kind == Unfinished::Unnamed && faults::MakesUnnamedFiles(folder))
        return entries.empty() ? "" : "an unnamed file shows as " + testing::PrintToString(entries);
    if (entries.size() != 1 || !faults::IsUnfinishedNameFor(entries[0], fileName))
        return "no single hidden file for the output: " + testing::PrintToString(entries);
    return "";
}

// Output names as long as the folder takes are written either way; the
// hidden name of an unfinished one is shortened to fit, never inside a UTF-8
// sequence. One byte more is refused before the strips begin.
struct LongNameCase {
    const char* label;
    std::string (*name)(std::size_t limit);
    bool fits;
};

void PrintTo(const LongNameCase& c, std::ostream* os)
{
    *os << c.label;
}

std::string AsciiName(std::size_t length)
{
    return std::string(length - 4, 'n') + ".bmp";
}

const LongNameCase LongNames[] = {
    // The hidden name adds up to 38 bytes: a dot ahead; ".tessaro-", a process
    // id of up to 10 digits, "-", 8 for the machine, "." and 8 characters behind.
    {"HiddenNameJustFits", [](std::size_t limit) { return AsciiName(limit - 38); }, true},
    {"HiddenNameShortened", [](std::size_t limit) { return AsciiName(limit - 37); }, true},
    {"AtTheLimit", [](std::size_t limit) { return AsciiName(limit); }, true},
    // Two-byte characters up to the limit: the cut falls inside one and backs off.
    {"TwoByteCharactersAtTheLimit",
     [](std::size_t limit) {
         std::string name;
         while (name.size() + 2 + 5 + (limit - 1) % 2 <= limit)
             name += "\xc3\xa9";
         return name + std::string((limit - 1) % 2, 'x') + "x.bmp";
     },
     true},
    {"OneByteTooLong", [](std::size_t limit) { return AsciiName(limit + 1); }, false},
};

class LongOutputNames : public OutputFolderTest,
                        public testing::WithParamInterface<std::tuple<Unfinished, LongNameCase>> {};

TEST_P(LongOutputNames, AreWrittenUpToTheLimit)
{
    const auto& [kind, c] = GetParam();
    const faults::UnfinishedKindSetting setting(kind);
    const std::string folder = dir / "out";
    fs::create_directory(folder);
    const long limit = pathconf(folder.c_str(), _PC_NAME_MAX);
    ASSERT_GT(limit, 20);
    const std::string name = c.name(static_cast<std::size_t>(limit));
    ASSERT_EQ(name.size() <= static_cast<std::size_t>(limit), c.fits) << name.size();
    ASSERT_TRUE(faults::IsUtf8(name));

    RecordingJobUi job;
    job.inputPath = WriteInput(6, 130);
    job.outputPath = folder + "/" + name;
    std::string whileWriting;
    std::vector<std::string> seen;
    job.onProgress = [&] {
        if (job.positions.size() == 1) {
            whileWriting = UnfinishedHolding(folder, name, kind);
            seen = FolderEntries(folder);
        }
    };
    const auto outcome = RunImageJob(job, job.settings);

    if (!c.fits) {
        EXPECT_EQ(outcome, JobOutcome::Failed);
        EXPECT_EQ(job.warnings, std::vector<std::string>{"Unable to write " + *job.outputPath + "... -1: 6 130 24"});
        EXPECT_FALSE(StartedTheStrips(job));
        EXPECT_TRUE(FolderEntries(folder).empty());
        return;
    }
    EXPECT_EQ(outcome, JobOutcome::Finished) << testing::PrintToString(job.warnings);
    EXPECT_EQ(whileWriting, "");
    for (const auto& entry : seen) {
        EXPECT_LE(entry.size(), static_cast<std::size_t>(limit));
        EXPECT_TRUE(faults::IsUtf8(entry)) << entry;
    }
    EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{name});
    const TestImage written = DecodeBmp(ReadFileBytes(*job.outputPath));
    EXPECT_EQ(written.width, 6);
    EXPECT_EQ(written.height, 130);
}

INSTANTIATE_TEST_SUITE_P(Names, LongOutputNames,
                         testing::Combine(testing::Values(Unfinished::Unnamed, Unfinished::Hidden),
                                          testing::ValuesIn(LongNames)),
                         faults::KindAndLabel<LongNameCase>);

// The output's folder is renamed while the job writes into it. The output
// goes only under the name asked for: with no folder there any more the job
// fails and drops its unfinished file from the moved folder too; with a new
// folder under the old name the output lands in it.
class OutputFolderMoved : public OutputFaults {};

TEST_P(OutputFolderMoved, AwayLeavesNothingInEitherPlace)
{
    const faults::UnfinishedKindSetting setting(GetParam());
    const std::string folder = dir / "out";
    const std::string moved = dir / "moved";
    fs::create_directory(folder);
    RecordingJobUi job;
    job.inputPath = WriteInput(10, 200);
    job.outputPath = folder + "/result.bmp";
    std::string whileWriting;
    job.onProgress = [&] {
        if (job.positions.size() == 1) {
            whileWriting = UnfinishedHolding(folder, "result.bmp", GetParam());
            fs::rename(folder, moved);
        }
    };

    EXPECT_EQ(RunImageJob(job, job.settings), JobOutcome::Failed);
    EXPECT_EQ(whileWriting, "");
    EXPECT_EQ(job.warnings, std::vector<std::string>{"Unable to write " + *job.outputPath + "... -1: 10 200 24"});
    EXPECT_TRUE(FolderEntries(moved).empty()) << testing::PrintToString(FolderEntries(moved));
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(job.cursorDepth, 0);
}

TEST_P(OutputFolderMoved, AndReplacedTakesTheOutputUnderItsName)
{
    const faults::UnfinishedKindSetting setting(GetParam());
    const std::string folder = dir / "out";
    const std::string moved = dir / "moved";
    fs::create_directory(folder);
    RecordingJobUi job;
    job.inputPath = WriteInput(10, 200);
    job.outputPath = folder + "/result.bmp";
    job.onProgress = [&] {
        if (job.positions.size() == 1) {
            fs::rename(folder, moved);
            fs::create_directory(folder);
        }
    };

    EXPECT_EQ(RunImageJob(job, job.settings), JobOutcome::Finished) << testing::PrintToString(job.warnings);
    EXPECT_TRUE(FolderEntries(moved).empty()) << testing::PrintToString(FolderEntries(moved));
    EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"result.bmp"});
    EXPECT_EQ(DecodeBmp(ReadFileBytes(*job.outputPath)).height, 200);
}

INSTANTIATE_TEST_SUITE_P(Kinds, OutputFolderMoved, testing::Values(Unfinished::Unnamed, Unfinished::Hidden), KindName);

// tessaro-cli under a file size limit smaller than its output: the write
// fails, the job says so and exits 1, and nothing stays behind.
using FileSizeLimit = OutputFaults;

TEST_P(FileSizeLimit, IsAWriteFailureOfTheCommandLineTool)
{
    const std::string input = WriteInput(100, 300);  // 90,054 bytes of output
    const std::string folder = dir / "out";
    fs::create_directory(folder);
    const std::string output = folder + "/result.bmp";
    const faults::UnfinishedKindSetting setting(GetParam());

    // 40 blocks of 512 bytes.
    const CommandResult result =
        RunCommand({"/bin/sh", "-c", "ulimit -f 40 && exec \"$0\" \"$@\"", TESSARO_CLI, "-q", "-o", output, input});
    EXPECT_EQ(result.exitCode, 1) << "ended by a signal when -1";
    EXPECT_EQ(result.err,
              "tessaro-cli: Error writing to image file.\ntessaro-cli: Unable to write " + output +
                  "... -1: 100 300 24\ntessaro-cli: the output would pass the file size limit (ulimit -f)\n");
    EXPECT_TRUE(FolderEntries(folder).empty()) << testing::PrintToString(FolderEntries(folder));
}

INSTANTIATE_TEST_SUITE_P(Kinds, FileSizeLimit, testing::Values(Unfinished::Unnamed, Unfinished::Hidden), KindName);

}  // namespace
