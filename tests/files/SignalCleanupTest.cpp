// SIGINT and SIGTERM remove the hidden files of unfinished outputs, however
// many jobs hold them on however many threads, and the process still ends
// as the signal ends it; a signal the process ignores stays ignored.
#include <gtest/gtest.h>

#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <mutex>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "files/OutputFile.h"
#include "files/SignalCleanup.h"
#include "tests/bmp/BmpTestHelpers.h"
#include "tests/faults/FaultSupport.h"
#include "tests/support/TempDir.h"

using files::OutputError;
using files::OutputFile;

namespace {

constexpr files::OutputOptions Options{.replace = true, .sync = false};

// In a child: threads each begin an output in a folder of their own and
// keep it, then the main thread raises the signal.
[[noreturn]] void RaiseWhileThreadsWrite(const std::vector<std::string>& folders, int signal)
{
    const faults::UnfinishedKindSetting setting(faults::Unfinished::Hidden);
    files::RemoveUnfinishedFilesOnSignals();
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t opened = 0;
    for (const std::string& folder : folders) {
        std::thread([&, folder] {
            OutputFile output;
            const bool ok = output.Open(folder + "/out.bmp", Options) == OutputError::None;
            std::unique_lock lock(mutex);
            opened += ok ? 1 : folders.size() + 1;
            changed.notify_all();
            changed.wait(lock, [] { return false; });
        }).detach();
    }
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return opened >= folders.size(); });
    if (opened != folders.size())
        _exit(3);
    raise(signal);
    _exit(4);
}

TEST(SignalCleanup, RemovesEveryJobsHiddenFileAndEndsAsTheSignalDoes)
{
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        TempDir dir;
        std::vector<std::string> folders;
        for (int k = 0; k < 3; ++k) {
            folders.push_back(dir / ("job" + std::to_string(k)));
            std::filesystem::create_directory(folders.back());
        }
        const pid_t pid = fork();
        if (pid == 0)
            RaiseWhileThreadsWrite(folders, signal);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        for (const std::string& folder : folders)
            EXPECT_TRUE(FolderEntries(folder).empty()) << testing::PrintToString(FolderEntries(folder));
    }
}

TEST(SignalCleanup, SignalTheProcessIgnoresStaysIgnored)
{
    TempDir dir;
    const pid_t pid = fork();
    if (pid == 0) {
        const faults::UnfinishedKindSetting setting(faults::Unfinished::Hidden);
        std::signal(SIGINT, SIG_IGN);
        files::RemoveUnfinishedFilesOnSignals();
        OutputFile output;
        if (output.Open(dir / "out.bmp", Options) != OutputError::None)
            _exit(3);
        raise(SIGINT);
        _exit(output.Commit() == OutputError::None ? 0 : 4);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"out.bmp"});
}

// Only unfinished files are on record: a committed or dropped output's name
// is forgotten.
TEST(SignalCleanup, RecordHoldsOnlyUnfinishedFiles)
{
    TempDir dir;
    const faults::UnfinishedKindSetting setting(faults::Unfinished::Hidden);
    OutputFile committed;
    OutputFile dropped;
    OutputFile unfinished;
    ASSERT_EQ(committed.Open(dir / "committed.bmp", Options), OutputError::None);
    ASSERT_EQ(dropped.Open(dir / "dropped.bmp", Options), OutputError::None);
    ASSERT_EQ(unfinished.Open(dir / "unfinished.bmp", Options), OutputError::None);
    ASSERT_EQ(committed.Commit(), OutputError::None);
    dropped.Abandon();
    // A file that took the dropped one's name afterwards is not its to remove.
    const auto entries = FolderEntries(dir.path());
    ASSERT_EQ(entries.size(), 2u) << testing::PrintToString(entries);

    files::RemoveRecordedFiles();
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"committed.bmp"});
}

}  // namespace
