// tessaro-cli stopped by a signal at random moments of a job: nothing ever
// appears under the output's name but the complete file, an earlier file of
// that name stays whole until it is replaced, and the folder holds nothing
// else that looks finished. SIGINT and SIGTERM stop the job, which gives
// everything back (the hidden name of an unfinished output too) and ends
// with status 130; after SIGKILL an unnamed unfinished file leaves nothing at
// all, while a hidden one stays behind until the next run of that output
// removes it.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "tests/bmp/BmpTestHelpers.h"
#include "tests/faults/FaultSupport.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestBmp.h"

namespace fs = std::filesystem;
using faults::Unfinished;

namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;
const Bytes EarlierContent = {'e', 'a', 'r', 'l', 'i', 'e', 'r'};

pid_t StartCli(Unfinished kind, const std::string& input, const std::string& output)
{
    return faults::StartCli({"-q", "--force", "-o", output, input}, kind);
}

// One image whose job takes tens of milliseconds, and the output a whole
// run of it writes.
class KilledJobs : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        shared = new TempDir;
        input = *shared / "scan.bmp";
        WriteFileBytes(input, EncodeBmp(RandomImage(2400, 1600, 21)));
        const std::string output = *shared / "reference.bmp";
        // The quickest of a few runs, so that kills mostly land inside a job.
        jobTime = Clock::duration::max();
        for (int run = 0; run < 3; ++run) {
            const auto start = Clock::now();
            int status = 0;
            waitpid(StartCli(Unfinished::Unnamed, input, output), &status, 0);
            jobTime = std::min(jobTime, Clock::now() - start);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        reference = ReadFileBytes(output);
    }
    static void TearDownTestSuite()
    {
        delete shared;
        reference.clear();
    }

    static TempDir* shared;
    static std::string input;
    static Bytes reference;
    static Clock::duration jobTime;
};

TempDir* KilledJobs::shared = nullptr;
std::string KilledJobs::input;
Bytes KilledJobs::reference;
Clock::duration KilledJobs::jobTime;

struct KillCase {
    const char* label;
    Unfinished kind;
    int signal;
    int runs;
    bool earlierFile;   // --force over an earlier file of the output's name
    int latestPercent;  // the latest moment, in percent of the quickest whole job
};

void PrintTo(const KillCase& c, std::ostream* os)
{
    *os << c.label;
}

class KilledAtRandom : public KilledJobs, public testing::WithParamInterface<KillCase> {};

TEST_P(KilledAtRandom, NeverLeavesAnUnfinishedFileUnderTheOutputsName)
{
    const KillCase& c = GetParam();
    TempDir dir;
    const std::string output = dir / "out.bmp";
    const bool unnamed = c.kind == Unfinished::Unnamed && faults::MakesUnnamedFiles(dir.path());
    // Anywhere from the start of the process on.
    std::mt19937 random(static_cast<std::uint32_t>(std::hash<std::string>{}(c.label)));
    const auto jobMicroseconds = std::chrono::duration_cast<std::chrono::microseconds>(jobTime).count();
    std::uniform_int_distribution<long long> delay(0, jobMicroseconds * c.latestPercent / 100);

    int cutShort = 0;
    int hiddenLeft = 0;
    for (int run = 0; run < c.runs; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        for (const auto& name : FolderEntries(dir.path()))
            fs::remove(dir / name);
        if (c.earlierFile)
            WriteFileBytes(output, EarlierContent);

        const pid_t pid = StartCli(c.kind, input, output);
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        kill(pid, c.signal);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // SIGINT and SIGTERM stop the job: it ends with 130, leaving nothing.
        const bool stopped = WIFEXITED(status) && WEXITSTATUS(status) == 130 && c.signal != SIGKILL;
        if (WIFEXITED(status)) {
            EXPECT_TRUE(WEXITSTATUS(status) == 0 || stopped) << "exit status " << WEXITSTATUS(status);
        } else {
            EXPECT_EQ(WTERMSIG(status), c.signal) << "the exit status is not the signal's";
        }

        bool complete = false;
        for (const auto& name : FolderEntries(dir.path())) {
            if (name == "out.bmp") {
                const Bytes bytes = ReadFileBytes(output);
                complete = bytes == reference;
                EXPECT_TRUE(complete || (c.earlierFile && bytes == EarlierContent))
                    << "out.bmp holds " << bytes.size() << " bytes";
            } else if (faults::IsUnfinishedNameFor(name, "out.bmp") && (!unnamed || c.earlierFile) &&
                       c.signal == SIGKILL) {
                // Hidden files stand in for unnamed ones; and a finished unnamed
                // file takes a hidden name for a moment before it replaces an
                // earlier one. Only a kill leaves it behind.
                ++hiddenLeft;
            } else {
                ADD_FAILURE() << "left behind: " << name;
            }
        }
        if (!complete) {
            EXPECT_TRUE(!WIFEXITED(status) || stopped) << "a job that ended by itself wrote its output";
            ++cutShort;
        }
    }
    EXPECT_GT(cutShort, 0) << "no run was stopped before its output was complete";
    RecordProperty("CutShort", cutShort);
    RecordProperty("HiddenLeft", hiddenLeft);
    std::cout << c.label << ": job " << jobMicroseconds / 1000 << " ms, " << cutShort << " of " << c.runs
              << " runs stopped before the output was complete, " << hiddenLeft << " hidden files left\n";
}

INSTANTIATE_TEST_SUITE_P(Signals, KilledAtRandom,
                         testing::Values(KillCase{"UnnamedKill", Unfinished::Unnamed, SIGKILL, 16, false, 90},
                                         KillCase{"HiddenKill", Unfinished::Hidden, SIGKILL, 16, false, 90},
                                         KillCase{"UnnamedKillReplacing", Unfinished::Unnamed, SIGKILL, 6, true, 90},
                                         KillCase{"HiddenKillReplacing", Unfinished::Hidden, SIGKILL, 6, true, 90},
                                         KillCase{"UnnamedTerm", Unfinished::Unnamed, SIGTERM, 3, false, 60},
                                         KillCase{"HiddenTerm", Unfinished::Hidden, SIGTERM, 3, false, 60},
                                         KillCase{"UnnamedInterrupt", Unfinished::Unnamed, SIGINT, 3, false, 60},
                                         KillCase{"HiddenInterrupt", Unfinished::Hidden, SIGINT, 3, false, 60}),
                         [](const auto& info) { return std::string(info.param.label); });

// Caught while writing, a run stopped by SIGINT or SIGTERM removes what holds
// its unfinished output and ends with status 130; one that gets a second
// signal (the other of the two: a stopped process keeps one of each) ends at
// once, as that signal ends a process, and still removes it.
TEST_F(KilledJobs, InterruptOrTerminateRemovesTheHiddenFile)
{
    for (const Unfinished kind : {Unfinished::Hidden, Unfinished::Unnamed}) {
        for (const bool earlierFile : {false, true}) {
            for (const int signal : {SIGINT, SIGTERM}) {
                for (const bool twice : {false, true}) {
                    SCOPED_TRACE(std::string(faults::NameOf(kind)) + ", signal " + std::to_string(signal) +
                                 (twice ? " twice" : "") + (earlierFile ? ", replacing an earlier file" : ""));
                    TempDir dir;
                    const std::string output = dir / "out.bmp";
                    if (earlierFile)
                        WriteFileBytes(output, EarlierContent);
                    const pid_t pid = StartCli(kind, input, output);
                    const bool caught = faults::StopWhileWriting(pid, dir.path(), earlierFile ? "" : "out.bmp");
                    const int second = signal == SIGINT ? SIGTERM : SIGINT;
                    kill(pid, signal);
                    if (twice)
                        kill(pid, second);
                    kill(pid, SIGCONT);
                    const int status = faults::WaitStatus(pid);
                    if (!caught) {
                        std::cout << "a run slipped through\n";
                        continue;
                    }
                    if (twice)
                        EXPECT_TRUE(WIFSIGNALED(status) && (WTERMSIG(status) == signal || WTERMSIG(status) == second))
                            << status;
                    else
                        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 130) << status;
                    if (earlierFile) {
                        EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"out.bmp"});
                        EXPECT_EQ(ReadFileBytes(output), EarlierContent);
                    } else {
                        EXPECT_TRUE(FolderEntries(dir.path()).empty())
                            << testing::PrintToString(FolderEntries(dir.path()));
                    }
                }
            }
        }
    }
}

// The name of the file a process holds open in folder, if any.
std::string HeldName(pid_t pid, const std::string& folder)
{
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
        std::error_code error;
        const fs::path target = fs::read_symlink(entry.path(), error);
        if (!error && target.parent_path() == folder)
            return target.filename();
    }
    return "";
}

// What a killed run leaves the next run of the same output removes; the
// hidden file of a run still going on stays.
TEST_F(KilledJobs, NextRunRemovesWhatAKilledRunLeft)
{
    TempDir dir;
    const std::string output = dir / "out.bmp";
    const pid_t stopped = StartCli(Unfinished::Hidden, input, output);
    ASSERT_TRUE(faults::StopWhileWriting(stopped, dir.path(), "out.bmp"));
    const std::string stoppedName = HeldName(stopped, dir.path());
    const pid_t killed = StartCli(Unfinished::Hidden, input, output);
    ASSERT_TRUE(faults::StopWhileWriting(killed, dir.path(), "out.bmp"));
    kill(killed, SIGKILL);
    faults::WaitStatus(killed);
    const auto left = FolderEntries(dir.path());
    ASSERT_EQ(left.size(), 2u) << testing::PrintToString(left);
    for (const auto& name : left)
        EXPECT_TRUE(faults::IsUnfinishedNameFor(name, "out.bmp")) << name;

    const int status = faults::WaitStatus(StartCli(Unfinished::Hidden, input, output));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(FolderEntries(dir.path()), (std::vector<std::string>{stoppedName, "out.bmp"}));

    kill(stopped, SIGCONT);
    const int stoppedStatus = faults::WaitStatus(stopped);
    EXPECT_TRUE(WIFEXITED(stoppedStatus) && WEXITSTATUS(stoppedStatus) == 0);
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"out.bmp"});
    EXPECT_EQ(ReadFileBytes(output), reference);
}

TEST_F(KilledJobs, TheInputIsOnlyRead)
{
    EXPECT_EQ(ReadFileBytes(input), EncodeBmp(RandomImage(2400, 1600, 21)));
}

}  // namespace
