// Hidden names: what they hold, and the leftovers of killed runs that the
// next run of the same output removes, while files of runs still going on
// stay.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

#include "files/HiddenName.h"
#include "files/OutputFile.h"
#include "tests/bmp/BmpTestHelpers.h"
#include "tests/faults/FaultSupport.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestBmp.h"

namespace fs = std::filesystem;
using files::HiddenNameFor;
using files::HiddenNameMaker;

namespace {

TEST(HiddenName, TellsTheRunThatMadeItAndFitsTheFolder)
{
    const std::string longAscii(NAME_MAX - 4, 'n');
    std::string longUtf8;
    while (longUtf8.size() + 2 <= NAME_MAX - 4)
        longUtf8 += "\xc3\xa9";
    for (const std::string& fileName : {std::string("out.bmp"), longAscii + ".bmp", longUtf8 + ".bmp"}) {
        SCOPED_TRACE(fileName.size());
        const std::string name = HiddenNameFor(fileName, NAME_MAX);
        EXPECT_LE(name.size(), std::size_t{NAME_MAX});
        EXPECT_EQ(name.front(), '.');
        EXPECT_TRUE(faults::IsUtf8(name)) << name;
        EXPECT_TRUE(faults::IsUnfinishedNameFor(name, fileName)) << name;
        EXPECT_EQ(HiddenNameMaker(name, fileName, NAME_MAX), getpid()) << name;
        EXPECT_NE(HiddenNameFor(fileName, NAME_MAX), name) << "the same name twice";
    }
}

TEST(HiddenName, OthersAreNotTakenForOurs)
{
    const std::string ours = HiddenNameFor("out.bmp", NAME_MAX);
    // ".out.bmp.tessaro-<pid>-<machine>.<random>"
    const std::size_t machine = ours.size() - 8 - 1 - 8;
    std::string otherMachine = ours;
    otherMachine[machine] = otherMachine[machine] == '0' ? '1' : '0';
    std::string otherPid = ours;
    otherPid.replace(ours.find("tessaro-") + 8, std::to_string(getpid()).size(), "12a");
    const std::string cases[] = {
        "out.bmp",
        ".out.bmp.k3j9x0qa",  // an unfinished file's name before process ids were in it
        otherMachine,        otherPid, HiddenNameFor("other.bmp", NAME_MAX), ours.substr(0, ours.size() - 1),
        ours + "x",
    };
    for (const std::string& name : cases)
        EXPECT_EQ(HiddenNameMaker(name, "out.bmp", NAME_MAX), 0) << name;
}

// A child that begins an output and then waits for the test: killed, or
// let go to drop the output and end.
struct Writer {
    pid_t pid = -1;
    int release = -1;  // closing it lets the child go on
};

Writer BeginOutputInChild(const std::string& path)
{
    int ready[2];
    int release[2];
    if (pipe(ready) != 0 || pipe(release) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(ready[0]);
        close(release[1]);
        files::OutputFile output;
        const bool opened = output.Open(path, {.replace = true, .sync = false}) == files::OutputError::None;
        const char byte = opened ? 1 : 0;
        if (write(ready[1], &byte, 1) != 1 || !opened)
            _exit(1);
        char ignored;
        while (read(release[0], &ignored, 1) > 0) {
        }
        output.Abandon();
        _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    char byte = 0;
    if (read(ready[0], &byte, 1) != 1 || byte != 1) {
        close(release[1]);
        waitpid(pid, nullptr, 0);
        return {};
    }
    close(ready[0]);
    return {pid, release[1]};
}

// The names in folder that are not in before.
std::vector<std::string> NewEntries(const std::string& folder, const std::vector<std::string>& before)
{
    std::vector<std::string> added;
    for (const auto& name : FolderEntries(folder))
        if (std::find(before.begin(), before.end(), name) == before.end())
            added.push_back(name);
    return added;
}

TEST(HiddenName, LeftoversOfKilledRunsAreRemovedByTheNextRunOfThatOutput)
{
    TempDir dir;
    const faults::UnfinishedKindSetting setting(faults::Unfinished::Hidden);
    const std::string path = dir / "out.bmp";

    // A run still going on, one killed, one of another output killed, and a
    // name of this process's own, as another job on another thread has.
    const Writer running = BeginOutputInChild(path);
    ASSERT_GT(running.pid, 0);
    const auto withRunning = FolderEntries(dir.path());
    const Writer killed = BeginOutputInChild(path);
    ASSERT_GT(killed.pid, 0);
    const auto killedNames = NewEntries(dir.path(), withRunning);
    ASSERT_EQ(killedNames.size(), 1u);
    const Writer otherOutput = BeginOutputInChild(dir / "other.bmp");
    ASSERT_GT(otherOutput.pid, 0);
    for (const Writer& writer : {killed, otherOutput}) {
        kill(writer.pid, SIGKILL);
        waitpid(writer.pid, nullptr, 0);
        close(writer.release);
    }
    WriteFileBytes(dir / HiddenNameFor("out.bmp", NAME_MAX), {});
    const auto before = FolderEntries(dir.path());
    ASSERT_EQ(before.size(), 4u) << testing::PrintToString(before);

    files::OutputFile next;
    ASSERT_EQ(next.Open(path, {.replace = true, .sync = false}), files::OutputError::None);
    const auto after = FolderEntries(dir.path());
    for (const auto& name : before) {
        const bool left = std::find(after.begin(), after.end(), name) != after.end();
        EXPECT_EQ(left, name != killedNames[0]) << name;
    }
    EXPECT_EQ(NewEntries(dir.path(), before).size(), 1u) << "the next run's own";

    next.Abandon();
    close(running.release);
    int status = 0;
    waitpid(running.pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
