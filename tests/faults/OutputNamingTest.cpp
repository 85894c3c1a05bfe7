// Where and how tessaro-cli puts a finished output under its name: without
// --force only under a free name, however late another file takes it;
// through links to the file they lead to; over a replaced file with that
// file's mode and owner; and on the disk before it has its name.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "filter/FilterParams.h"
#include "job/ImageJob.h"
#include "tests/bmp/BmpTestHelpers.h"
#include "tests/faults/FaultSupport.h"
#include "tests/support/RecordingJobUi.h"
#include "tests/support/RunCommand.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestBmp.h"
#include "tests/support/TracedCalls.h"

namespace fs = std::filesystem;
using faults::Unfinished;

namespace {

using Bytes = std::vector<std::uint8_t>;
const Bytes Precious = {'p', 'r', 'e', 'c', 'i', 'o', 'u', 's'};

std::string KindName(const testing::TestParamInfo<Unfinished>& info)
{
    return faults::NameOf(info.param);
}

// An output that exists before the job asks for it is refused at once.
std::string ExistsMessage(const std::string& output)
{
    return "tessaro-cli: " + output + " already exists (use --force to replace it)\n";
}

// One that appears while the job writes: the job's write warning for the
// 2400 x 1600 input, then the cause.
std::string TakenMessage(const std::string& output)
{
    return "tessaro-cli: Unable to write " + output + "... -1: 2400 1600 24\n" + ExistsMessage(output);
}

// What a program wrote to a memory file.
std::string ContentOf(int fd)
{
    std::string text;
    char chunk[512];
    ssize_t got = 0;
    while ((got = pread(fd, chunk, sizeof chunk, static_cast<off_t>(text.size()))) > 0)
        text.append(chunk, static_cast<std::size_t>(got));
    return text;
}

struct CaughtRun {
    bool caught = false;  // stopped once while writing, before the output had its name
    int status = 0;
    std::string err;
};

// Runs tessaro-cli with args, stops it in the middle of writing into folder
// before outputName appears there, runs whileStopped and lets it go on. A
// run that slips through is tried again (after prepare, which also runs
// before the first).
CaughtRun RunCaught(const std::vector<std::string>& args, Unfinished kind, const std::string& folder,
                    const std::string& outputName, const std::function<void()>& prepare,
                    const std::function<void(pid_t)>& whileStopped)
{
    CaughtRun run;
    for (int attempt = 0; attempt < 5 && !run.caught; ++attempt) {
        prepare();
        const int err = memfd_create("stderr", MFD_CLOEXEC);
        const pid_t pid = faults::StartCli(args, kind, -1, err);
        run.caught = faults::StopWhileWriting(pid, folder, outputName);
        if (run.caught) {
            whileStopped(pid);
            kill(pid, SIGCONT);
        }
        run.status = faults::WaitStatus(pid);
        run.err = ContentOf(err);
        close(err);
    }
    return run;
}

bool ExitedWith(int status, int code)
{
    return WIFEXITED(status) && WEXITSTATUS(status) == code;
}

// An input whose job takes long enough to be caught in the middle, in a
// folder of its own, and the output a whole run of it writes.
class OutputNaming : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        inputs = new TempDir;
        input = *inputs / "scan.bmp";
        WriteFileBytes(input, EncodeBmp(RandomImage(2400, 1600, 23)));
        const std::string output = *inputs / "reference.bmp";
        const CommandResult result = RunCommand({TESSARO_CLI, "-q", "-o", output, input});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        reference = ReadFileBytes(output);
        fs::remove(output);
    }
    static void TearDownTestSuite()
    {
        delete inputs;
        reference.clear();
    }

    static TempDir* inputs;
    static std::string input;
    static Bytes reference;
    TempDir dir;
};

TempDir* OutputNaming::inputs = nullptr;
std::string OutputNaming::input;
Bytes OutputNaming::reference;

class OutputNamingKinds : public OutputNaming, public testing::WithParamInterface<Unfinished> {};

// A file that takes the output's name while the job runs: without --force
// it wins and the job fails as if it had been there from the start; with
// --force the output replaces it.
using NameTakenDuringTheJob = OutputNamingKinds;

TEST_P(NameTakenDuringTheJob, WinsWithoutForceAndIsReplacedWithIt)
{
    for (const bool force : {false, true}) {
        SCOPED_TRACE(force ? "--force" : "without --force");
        const std::string output = dir / "out.bmp";
        std::vector<std::string> args = {"-q", "-o", output, input};
        if (force)
            args.insert(args.begin(), "--force");
        const CaughtRun run = RunCaught(
            args, GetParam(), dir.path(), "out.bmp", [&] { fs::remove(output); },
            [&](pid_t) { WriteFileBytes(output, Precious); });
        ASSERT_TRUE(run.caught) << "no run was caught while writing";

        EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"out.bmp"});
        if (force) {
            EXPECT_TRUE(ExitedWith(run.status, 0)) << run.status << " " << run.err;
            EXPECT_EQ(ReadFileBytes(output), reference);
        } else {
            EXPECT_TRUE(ExitedWith(run.status, 1)) << run.status;
            EXPECT_EQ(run.err, TakenMessage(output));
            EXPECT_EQ(ReadFileBytes(output), Precious);
        }
    }
}

// Two runs to one output at once: one names it, the other finds it taken.
TEST_P(NameTakenDuringTheJob, TwoRunsToOneOutputOneWins)
{
    const std::string output = dir / "out.bmp";
    int status[2];
    std::string err[2];
    // Both caught before either has named its output, then both let go; on
    // a busy machine one may finish before it is caught, so a few tries.
    bool caught = false;
    for (int attempt = 0; attempt < 5 && !caught; ++attempt) {
        fs::remove(output);
        const int errs[2] = {memfd_create("first", MFD_CLOEXEC), memfd_create("second", MFD_CLOEXEC)};
        pid_t pids[2];
        for (int k = 0; k < 2; ++k)
            pids[k] = faults::StartCli({"-q", "-o", output, input}, GetParam(), -1, errs[k]);
        caught = faults::StopWhileWriting(pids[0], dir.path(), "out.bmp") &&
                 faults::StopWhileWriting(pids[1], dir.path(), "out.bmp");
        for (const pid_t pid : pids)
            kill(pid, SIGCONT);
        for (int k = 0; k < 2; ++k) {
            status[k] = faults::WaitStatus(pids[k]);
            err[k] = ContentOf(errs[k]);
            close(errs[k]);
        }
    }
    if (!caught)
        GTEST_SKIP() << "the two runs could not both be caught while writing";

    const int winner = ExitedWith(status[0], 0) ? 0 : 1;
    EXPECT_TRUE(ExitedWith(status[winner], 0)) << err[winner];
    EXPECT_TRUE(ExitedWith(status[1 - winner], 1)) << status[1 - winner];
    EXPECT_EQ(err[1 - winner], TakenMessage(output));
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"out.bmp"});
    EXPECT_EQ(ReadFileBytes(output), reference);
}

// The job itself, with an output choice that does not replace: a file that
// takes the name while the strips are written stays, and by default the
// job's write warning says the job failed.
TEST_P(NameTakenDuringTheJob, FailsTheJobWithItsWriteWarning)
{
    const std::string small = *inputs / "small.bmp";
    WriteFileBytes(small, EncodeBmp(RandomImage(12, 200, 6)));
    RecordingJobUi job;
    job.inputPath = small;
    job.outputPath = dir / "out.bmp";
    job.outputOptions = files::OutputOptions{.replace = false, .sync = false};
    job.onProgress = [&] {
        if (job.positions.size() == 1)
            WriteFileBytes(*job.outputPath, Precious);
    };
    const faults::UnfinishedKindSetting setting(GetParam());
    JobOutcome outcome{};
    const std::string printed = StderrOf([&] { outcome = RunImageJob(job, job.settings); });

    EXPECT_EQ(outcome, JobOutcome::Failed);
    EXPECT_EQ(job.warnings, std::vector<std::string>{"Unable to write " + *job.outputPath + "... -1: 12 200 24"});
    EXPECT_EQ(printed, "");
    EXPECT_EQ(job.events.back(), "pos 0");
    EXPECT_EQ(job.cursorDepth, 0);
    EXPECT_EQ(ReadFileBytes(*job.outputPath), Precious);
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"out.bmp"});
}

INSTANTIATE_TEST_SUITE_P(Kinds, NameTakenDuringTheJob, testing::Values(Unfinished::Unnamed, Unfinished::Hidden),
                         KindName);

// An output named by a link goes to the file the link leads to, through
// chains of links, in that file's folder; the links stay as they were.
struct LinkCase {
    const char* label;
    std::vector<std::pair<std::string, std::string>> links;  // (link, what it holds), under the test folder
    std::string target;                                      // the file that takes the output
    bool targetExists;
};

void PrintTo(const LinkCase& c, std::ostream* os)
{
    *os << c.label;
}

const LinkCase LinkCases[] = {
    {"BesideItsFile", {{"out/link.bmp", "real.bmp"}}, "out/real.bmp", true},
    {"IntoAnotherFolder", {{"out/link.bmp", "../elsewhere/real.bmp"}}, "elsewhere/real.bmp", true},
    {"Chain",
     {{"out/link.bmp", "second.bmp"}, {"out/second.bmp", "../elsewhere/real.bmp"}},
     "elsewhere/real.bmp",
     true},
    {"ToANewName", {{"out/link.bmp", "../elsewhere/new.bmp"}}, "elsewhere/new.bmp", false},
};

class OutputLinks : public OutputNaming, public testing::WithParamInterface<std::tuple<Unfinished, LinkCase>> {};

TEST_P(OutputLinks, AreFollowedToTheFileTheyLeadTo)
{
    const auto& [kind, c] = GetParam();
    fs::create_directory(dir / "out");
    fs::create_directory(dir / "elsewhere");
    const std::string target = dir / c.target;
    const std::string targetFolder = fs::path(target).parent_path();
    const std::string targetName = fs::path(target).filename();
    const std::string output = dir / c.links.front().first;

    const CaughtRun run = RunCaught(
        {"-q", "--force", "-o", output, input}, kind, targetFolder, c.targetExists ? "" : targetName,
        [&] {
            for (const auto& [link, holds] : c.links) {
                fs::remove(dir / link);
                fs::create_symlink(holds, dir / link);
            }
            fs::remove(target);
            if (c.targetExists)
                WriteFileBytes(target, Precious);
        },
        [](pid_t) {});
    // Caught writing in the target's folder, not in the link's.
    ASSERT_TRUE(run.caught) << "no run was caught writing beside " << target;
    EXPECT_TRUE(ExitedWith(run.status, 0)) << run.err;

    EXPECT_EQ(ReadFileBytes(target), reference);
    for (const auto& [link, holds] : c.links) {
        EXPECT_TRUE(fs::is_symlink(dir / link)) << link;
        EXPECT_EQ(fs::read_symlink(dir / link), holds);
    }
    const std::vector<std::string> linkNames = {"link.bmp", "second.bmp"};
    for (const std::string& folder : {dir / "out", dir / "elsewhere"})
        for (const auto& name : FolderEntries(folder))
            EXPECT_TRUE(folder + "/" + name == target ||
                        std::find(linkNames.begin(), linkNames.end(), name) != linkNames.end())
                << "left behind: " << name;
}

INSTANTIATE_TEST_SUITE_P(Links, OutputLinks,
                         testing::Combine(testing::Values(Unfinished::Unnamed, Unfinished::Hidden),
                                          testing::ValuesIn(LinkCases)),
                         faults::KindAndLabel<LinkCase>);

// A link to something that is not a regular file, or a loop of links, is
// refused like the thing itself, and stays as it was.
TEST_F(OutputNaming, LinksToWhatCannotBeReplacedAreRefused)
{
    fs::create_directory(dir / "folder");
    const std::vector<std::pair<std::string, std::string>> links = {{"folder.bmp", "folder"},
                                                                    {"null.bmp", "/dev/null"},
                                                                    {"loop.bmp", "loop.bmp"},
                                                                    {"a.bmp", "b.bmp"},
                                                                    {"b.bmp", "a.bmp"}};
    for (const auto& [link, holds] : links)
        fs::create_symlink(holds, dir / link);
    const std::string small = dir / "small.bmp";
    WriteFileBytes(small, EncodeBmp(RandomImage(4, 4, 1)));

    // A folder is named at once, as a usage error; the rest after the job's warning.
    const std::string folder = dir / "folder.bmp";
    const CommandResult refused = RunCommand({TESSARO_CLI, "-q", "--force", "-o", folder, small});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_EQ(refused.err,
              "tessaro-cli: " + folder + " is a folder: give -o a file name, or use --output-dir to write into it\n");
    const std::pair<std::string, std::string> causes[] = {
        {"null.bmp", "the output is not a regular file (a device, a pipe or a socket): give a file name"},
        {"loop.bmp", "the output's name leads through a loop of links"},
        {"a.bmp", "the output's name leads through a loop of links"}};
    for (const auto& [link, cause] : causes) {
        SCOPED_TRACE(link);
        const std::string output = dir / link;
        const CommandResult result = RunCommand({TESSARO_CLI, "-q", "--force", "-o", output, small});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err, "tessaro-cli: Cannot open file: " + output + "\ntessaro-cli: Unable to write " + output +
                                  "... -1: 4 4 24\ntessaro-cli: " + cause + "\n");
    }
    for (const auto& [link, holds] : links)
        EXPECT_EQ(fs::read_symlink(dir / link), holds);
    EXPECT_TRUE(fs::is_empty(dir / "folder"));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

// The input never takes the output, under any name or through any link.
TEST_F(OutputNaming, TheInputIsNeverTheOutput)
{
    const std::string small = dir / "small.bmp";
    const Bytes input = EncodeBmp(RandomImage(30, 20, 7));
    WriteFileBytes(small, input);
    fs::create_hard_link(small, dir / "hard.bmp");
    fs::create_symlink("small.bmp", dir / "link.bmp");
    fs::create_symlink("link.bmp", dir / "chain.bmp");
    for (const std::string name : {"small.bmp", "hard.bmp", "link.bmp", "chain.bmp"}) {
        SCOPED_TRACE(name);
        RecordingJobUi job;
        job.inputPath = small;
        job.outputPath = dir / name;
        EXPECT_EQ(RunImageJob(job, job.settings), JobOutcome::Failed);
        EXPECT_EQ(job.warnings,
                  std::vector<std::string>{*job.outputPath + " is the image being read: choose another output file."});
        EXPECT_EQ(ReadFileBytes(small), input);
        EXPECT_EQ(FolderEntries(dir.path()),
                  (std::vector<std::string>{"chain.bmp", "hard.bmp", "link.bmp", "small.bmp"}));
    }
}

// A link to what a descriptor is open on (/dev/stdout leads to such a
// link): with stdout sent to a file, the output replaces that file.
TEST_F(OutputNaming, LinkToTheStandardOutputReplacesTheFileItIsSentTo)
{
    const std::string stdoutLink = dir / "stdout";
    fs::create_symlink("/proc/self/fd/1", stdoutLink);
    const std::string real = dir / "real.bmp";
    const std::string small = *inputs / "small.bmp";
    WriteFileBytes(small, EncodeBmp(RandomImage(30, 20, 2)));

    for (const bool force : {false, true}) {
        SCOPED_TRACE(force ? "--force" : "without --force");
        const int out = open(real.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const int err = memfd_create("stderr", MFD_CLOEXEC);
        std::vector<std::string> args = {"-q", "-o", stdoutLink, small};
        if (force)
            args.insert(args.begin(), "--force");
        const int status = faults::WaitStatus(faults::StartCli(args, Unfinished::Unnamed, out, err));
        close(out);
        const std::string printed = ContentOf(err);
        close(err);

        EXPECT_TRUE(fs::is_symlink(stdoutLink));
        EXPECT_EQ(fs::read_symlink(stdoutLink), "/proc/self/fd/1");
        if (force) {
            EXPECT_TRUE(ExitedWith(status, 0)) << printed;
            EXPECT_EQ(DecodeBmp(ReadFileBytes(real)).height, 20);
        } else {
            EXPECT_TRUE(ExitedWith(status, 1));
            EXPECT_EQ(printed, ExistsMessage(stdoutLink));
            EXPECT_TRUE(ReadFileBytes(real).empty());
        }
        EXPECT_EQ(FolderEntries(dir.path()), (std::vector<std::string>{"real.bmp", "stdout"}));
    }
}

// --force replaces a file by a new one that keeps its mode, and its owner
// and group where the process may give them; hard links to the old file
// keep the old content.
TEST_F(OutputNaming, ForceKeepsTheReplacedFilesModeAndOwner)
{
    const std::string small = *inputs / "small.bmp";
    WriteFileBytes(small, EncodeBmp(RandomImage(30, 20, 3)));
    const auto replace = [&](const std::string& output) -> std::string {
        const CommandResult result = RunCommand({TESSARO_CLI, "-q", "--force", "-o", output, small});
        if (result.exitCode != 0)
            return result.err;
        return DecodeBmp(ReadFileBytes(output)).height == 20 ? "" : "not the output";
    };
    EXPECT_EQ(faults::CheckReplacementsKeepModeAndOwner(dir.path(), replace), "");
}

// A user who may not give a file away still replaces another user's file
// in a folder open to all: the new file is the user's own.
TEST_F(OutputNaming, AnOwnerThatCannotBeKeptDoesNotStopTheJob)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "a file of another user's needs root to make";
    fs::permissions(dir.path(), fs::perms::all);
    const std::string small = dir / "small.bmp";
    WriteFileBytes(small, EncodeBmp(RandomImage(30, 20, 4)));
    fs::permissions(small, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const std::string output = dir / "out.bmp";
    WriteFileBytes(output, Precious);
    ASSERT_EQ(chmod(output.c_str(), 0644), 0);

    const std::string report = faults::InChild([&]() -> std::string {
        if (auto why = faults::BecomeUnprivileged(dir.path()); !why.empty())
            return why;
        RecordingJobUi job;
        job.inputPath = small;
        job.outputPath = output;
        const auto outcome = RunImageJob(job, job.settings);
        if (outcome != JobOutcome::Finished)
            return "the job failed: " + testing::PrintToString(job.events);
        struct stat st {};
        stat(output.c_str(), &st);
        if (st.st_uid != geteuid() || (st.st_mode & 07777) != 0644)
            return "owner " + std::to_string(st.st_uid) + ", mode " + std::to_string(st.st_mode & 07777);
        return "";
    });
    if (faults::IsSkip(report))
        GTEST_SKIP() << report;
    EXPECT_EQ(report, "");
    EXPECT_EQ(DecodeBmp(ReadFileBytes(output)).height, 20);
}

// As strace sees it: the file's data is synced before it takes its name,
// the folder after; --no-sync does neither.
TEST_P(OutputNamingKinds, OutputIsSyncedBeforeItIsNamedAndItsFolderAfter)
{
    const std::string small = *inputs / "small.bmp";
    WriteFileBytes(small, EncodeBmp(RandomImage(30, 20, 5)));
    const std::string output = dir / "out.bmp";
    const faults::UnfinishedKindSetting setting(GetParam());

    // What strace cannot take from the test: the option is known and writes the output.
    const CommandResult unsyncedRun = RunCommand({TESSARO_CLI, "-q", "--no-sync", "-o", output, small});
    EXPECT_EQ(unsyncedRun.exitCode, 0) << unsyncedRun.err;
    EXPECT_EQ(DecodeBmp(ReadFileBytes(output)).height, 20);
    fs::remove(output);

    for (const bool replacing : {false, true}) {
        SCOPED_TRACE(replacing ? "replacing an earlier file" : "new name");
        if (replacing)
            WriteFileBytes(output, Precious);
        const auto calls = TracedSyncCalls({TESSARO_CLI, "-q", "--force", "-o", output, small}, "out.bmp");
        if (!calls)
            GTEST_SKIP() << "strace is missing or cannot trace here";
        // Whatever comes before: the data, then the name, then the folder.
        const auto named =
            std::find_if(calls->begin(), calls->end(), [](const std::string& c) { return c.ends_with(" final"); });
        ASSERT_NE(named, calls->end()) << testing::PrintToString(*calls);
        EXPECT_NE(std::find(calls->begin(), named, "fdatasync"), named) << testing::PrintToString(*calls);
        EXPECT_NE(std::find(named, calls->end(), "fsync"), calls->end()) << testing::PrintToString(*calls);

        const auto unsynced =
            TracedSyncCalls({TESSARO_CLI, "-q", "--force", "--no-sync", "-o", output, small}, "out.bmp");
        ASSERT_TRUE(unsynced);
        EXPECT_EQ(std::count(unsynced->begin(), unsynced->end(), "fdatasync"), 0) << testing::PrintToString(*unsynced);
        EXPECT_EQ(std::count(unsynced->begin(), unsynced->end(), "fsync"), 0) << testing::PrintToString(*unsynced);
        EXPECT_EQ(DecodeBmp(ReadFileBytes(output)).height, 20);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, OutputNamingKinds, testing::Values(Unfinished::Unnamed, Unfinished::Hidden), KindName);

}  // namespace
