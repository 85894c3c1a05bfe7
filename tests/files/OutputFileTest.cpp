// Outputs that appear under their name only when committed: exclusive or
// replacing naming, each error by its problem, links followed to their
// file, a replaced file's mode and owner kept, and syncing as asked.
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "files/OutputFile.h"
#include "tests/bmp/BmpTestHelpers.h"
#include "tests/faults/FaultSupport.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestBmp.h"
#include "tests/support/TracedCalls.h"

namespace fs = std::filesystem;
using faults::Unfinished;
using files::OutputError;
using files::OutputFile;
using files::OutputOptions;

namespace {

using Bytes = std::vector<std::uint8_t>;
// The two contents differ in length and bytes (eight against seven), so one comparison tells whose
// data a file holds.
const Bytes Precious = {'p', 'r', 'e', 'c', 'i', 'o', 'u', 's'};
// The same seven bytes that commit-output writes, without a terminating zero: the sync test
// compares that program's file with this constant, so the two must change together.
const Bytes Written = {'w', 'r', 'i', 't', 't', 'e', 'n'};
constexpr OutputOptions Exclusive{.replace = false, .sync = false};
constexpr OutputOptions Replacing{.replace = true, .sync = false};

// A short write counts as a failure, with no second attempt. The size is cast to the signed type
// so that write's -1 stays negative in the comparison.
bool WriteAll(const OutputFile& output, const Bytes& bytes)
{
    return write(output.Descriptor(), bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

// gtest puts the returned text into each test's name, so it must be unique for each kind and hold
// only letters, digits and underscores.
std::string KindName(const testing::TestParamInfo<Unfinished>& info)
{
    return faults::NameOf(info.param);
}

// Runs each of its tests once per kind of unfinished file. The setting is a member so that it is
// in place before a test body first calls Open; declared after dir, it is also destroyed before
// the folder.
class OutputFileKinds : public testing::TestWithParam<Unfinished> {
protected:
    TempDir dir;
    const faults::UnfinishedKindSetting setting{GetParam()};
};

// A file that takes the name after the output was begun: it wins over an
// exclusive output, which is dropped; a replacing output replaces it.
TEST_P(OutputFileKinds, NameTakenAfterOpenWinsUnlessTheOutputReplaces)
{
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "replacing" : "exclusive");
        const std::string path = dir / "out.bmp";
        // On the first pass there is nothing to remove, which is no error. On the second this
        // clears the file left by the first, so that the name is free again when Open runs.
        fs::remove(path);
        OutputFile output;
        ASSERT_EQ(output.Open(path, replace ? Replacing : Exclusive), OutputError::None);
        ASSERT_TRUE(WriteAll(output, Written));
        // This must stand between Open and Commit: an exclusive Open refuses a name that is
        // already taken, and then Commit would never be the one to find it.
        WriteFileBytes(path, Precious);

        if (replace) {
            EXPECT_EQ(output.Commit(), OutputError::None);
            EXPECT_EQ(ReadFileBytes(path), Written);
        } else {
            EXPECT_EQ(output.Commit(), OutputError::AlreadyExists);
            EXPECT_EQ(output.SystemError(), EEXIST);
            EXPECT_EQ(ReadFileBytes(path), Precious);
        }
        EXPECT_FALSE(output.IsOpen());
        // The listing shows more than the result: an unfinished file left behind under a hidden
        // name would be a second entry.
        EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"out.bmp"});
    }
}

TEST_P(OutputFileKinds, OfTwoExclusiveOutputsToOneNameTheFirstCommittedWins)
{
    const std::string path = dir / "out.bmp";
    OutputFile first;
    OutputFile second;
    ASSERT_EQ(first.Open(path, Exclusive), OutputError::None);
    // Succeeds although the first output is still open, because beginning an exclusive output does
    // not claim the name; only a commit does.
    ASSERT_EQ(second.Open(path, Exclusive), OutputError::None);
    ASSERT_TRUE(WriteAll(first, Written));
    ASSERT_TRUE(WriteAll(second, Precious));
    // Committed in the reverse order of opening, so that the result can only come from the order
    // of the commits.
    EXPECT_EQ(second.Commit(), OutputError::None);
    EXPECT_EQ(first.Commit(), OutputError::AlreadyExists);
    EXPECT_EQ(ReadFileBytes(path), Precious);
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"out.bmp"});
}

// A link, or a chain of them, leads to the file that takes the output, in
// that file's folder; the links stay.
TEST_P(OutputFileKinds, LinksAreFollowedToTheirFile)
{
    fs::create_directory(dir / "out");
    fs::create_directory(dir / "elsewhere");
    struct Case {
        const char* label;
        std::vector<std::pair<std::string, std::string>> links;  // (link, what it holds)
        std::string target;
        bool targetExists;
    };
    // A relative link is read from the folder it stands in. In "chain", out/a.bmp holds b.bmp and
    // so leads to out/b.bmp, whose ../elsewhere/real.bmp leads to elsewhere/real.bmp. The link to
    // open must come first in each list.
    const Case cases[] = {
        {"beside", {{"out/link.bmp", "real.bmp"}}, "out/real.bmp", true},
        {"chain", {{"out/a.bmp", "b.bmp"}, {"out/b.bmp", "../elsewhere/real.bmp"}}, "elsewhere/real.bmp", true},
        {"absolute", {{"out/link.bmp", dir / "elsewhere/real.bmp"}}, "elsewhere/real.bmp", true},
        {"dangling", {{"out/link.bmp", "../elsewhere/new.bmp"}}, "elsewhere/new.bmp", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        for (const auto& [link, holds] : c.links)
            fs::create_symlink(holds, dir / link);
        const std::string target = dir / c.target;
        // The dangling case skips this, so there the output has to create the file its link names.
        if (c.targetExists)
            WriteFileBytes(target, Precious);

        OutputFile output;
        ASSERT_EQ(output.Open(dir / c.links.front().first, Replacing), OutputError::None);
        // Both sides are normalised as text, since a followed link may leave a path such as
        // out/../elsewhere/real.bmp. This also works for a target that does not exist yet.
        EXPECT_EQ(fs::path(output.TargetPath()).lexically_normal(), fs::path(target).lexically_normal());
        ASSERT_TRUE(WriteAll(output, Written));
        ASSERT_EQ(output.Commit(), OutputError::None);

        EXPECT_EQ(ReadFileBytes(target), Written);
        // Reads the link's own text. Had the commit put a regular file in the link's place,
        // read_symlink would throw and fail the test.
        for (const auto& [link, holds] : c.links)
            EXPECT_EQ(fs::read_symlink(dir / link), holds);
        for (const auto& [link, holds] : c.links)
            fs::remove(dir / link);
        fs::remove(target);
        // With the links and the target gone, anything still in either folder is a leftover of the
        // output. The empty folders also let the next case use the same link names.
        EXPECT_TRUE(fs::is_empty(dir / "out"));
        EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
    }
}

class OutputFileTest : public testing::Test {
protected:
    TempDir dir;
};

// Each refusal names its problem, with the system's error, and leaves
// nothing open and nothing behind.
TEST_F(OutputFileTest, RefusalsNameTheProblem)
{
    const std::string plain = dir / "plain.bmp";
    WriteFileBytes(plain, Precious);
    fs::create_directory(dir / "folder.bmp");
    // A link that holds its own name, so following it never ends.
    fs::create_symlink("loop.bmp", dir / "loop.bmp");
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    // What a descriptor's link in /proc names is no file to replace.
    const std::string pipeLink = "/proc/self/fd/" + std::to_string(pipeEnds[1]);
    const std::string gone = dir / "gone.bmp";
    WriteFileBytes(gone, Precious);
    // The open descriptor keeps the file's data alive after its name is removed. Its link in /proc
    // still leads to a regular file, but no folder entry is left that a new file could replace.
    const int goneFd = open(gone.c_str(), O_RDONLY | O_CLOEXEC);
    fs::remove(gone);
    const std::string goneLink = "/proc/self/fd/" + std::to_string(goneFd);

    // The limit belongs to the file system that holds the folder, so it is asked for here; the
    // case below uses a name one byte longer.
    const long nameMax = pathconf(dir.path().c_str(), _PC_NAME_MAX);
    struct Case {
        std::string path;
        OutputOptions options;
        OutputError error;
        int systemError;
    };
    // The system error separates cases that share a problem: a missing folder gives ENOENT, while
    // a plain file used as a folder gives ENOTDIR, both as FolderMissing.
    const Case cases[] = {
        {dir / "missing/out.bmp", Replacing, OutputError::FolderMissing, ENOENT},
        {plain + "/out.bmp", Replacing, OutputError::FolderMissing, ENOTDIR},
        {dir / "folder.bmp", Replacing, OutputError::IsFolder, EISDIR},
        {"/dev/null", Replacing, OutputError::NotRegularFile, ENODEV},
        {pipeLink, Replacing, OutputError::NotRegularFile, ENODEV},
        {goneLink, Replacing, OutputError::NotRegularFile, ENODEV},
        {plain, Exclusive, OutputError::AlreadyExists, EEXIST},
        {dir / std::string(static_cast<std::size_t>(nameMax) + 1, 'n'), Replacing, OutputError::NameTooLong,
         ENAMETOOLONG},
        {dir / "loop.bmp", Replacing, OutputError::TooManyLinks, ELOOP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Counted afresh for each case, with the pipe and the removed file already open, so that
        // an equal count afterwards means the refused Open closed whatever it had opened on its
        // way.
        const int descriptors = OpenDescriptorCount();
        OutputFile output;
        EXPECT_EQ(output.Open(c.path, c.options), c.error);
        EXPECT_EQ(output.SystemError(), c.systemError);
        EXPECT_FALSE(output.IsOpen());
        EXPECT_EQ(output.Descriptor(), -1);
        EXPECT_EQ(OpenDescriptorCount(), descriptors);
    }
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    close(goneFd);
    // gone.bmp is absent because the test removed it itself. The extra parentheses keep the macro
    // from splitting its arguments at the commas in the braces.
    EXPECT_EQ(FolderEntries(dir.path()), (std::vector<std::string>{"folder.bmp", "loop.bmp", "plain.bmp"}));
    EXPECT_EQ(ReadFileBytes(plain), Precious);
}

TEST_F(OutputFileTest, FolderTheUserMayNotWriteToIsNamedSo)
{
    fs::permissions(dir.path(), fs::perms::all);
    const std::string shut = dir / "shut";
    fs::create_directory(shut);
    // Others may list and enter the folder but not create anything in it, so the refusal comes
    // from the missing write right and not from an unreachable path.
    fs::permissions(shut, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    // Root is not held back by permission bits, so the check needs a process that has given up
    // those rights. It reports by text, where an empty string means that both kinds were refused
    // as expected.
    const std::string report = faults::InChild([&]() -> std::string {
        if (auto why = faults::BecomeUnprivileged(dir.path()); !why.empty())
            return why;
        std::string failures;
        for (const Unfinished kind : {Unfinished::Unnamed, Unfinished::Hidden}) {
            const faults::UnfinishedKindSetting setting(kind);
            OutputFile output;
            const OutputError error = output.Open(shut + "/out.bmp", Replacing);
            if (error != OutputError::FolderNotWritable || output.SystemError() != EACCES)
                failures += std::string(faults::NameOf(kind)) + ": error " + std::to_string(static_cast<int>(error)) +
                            ", errno " + std::to_string(output.SystemError()) + "\n";
        }
        return failures;
    });
    if (faults::IsSkip(report))
        GTEST_SKIP() << report;
    EXPECT_EQ(report, "");
}

// The new file that replaces an old one takes the old one's mode, owner and
// group; it is a new file: a hard link to the old one keeps the old content.
TEST_F(OutputFileTest, ReplacedFileKeepsItsModeAndOwner)
{
    // The conditions run in order and stop at the first failure, so Commit is reached only after a
    // complete write. An empty result means success, as in the child reports.
    const auto replace = [](const std::string& path) -> std::string {
        OutputFile output;
        if (output.Open(path, Replacing) != OutputError::None || !WriteAll(output, Written) ||
            output.Commit() != OutputError::None)
            return "not replaced";
        return ReadFileBytes(path) == Written ? "" : "not written";
    };
    EXPECT_EQ(faults::CheckReplacementsKeepModeAndOwner(dir.path(), replace), "");
}

// With sync the data reaches the disk before the file takes its name, the
// folder's entry after; without it neither waits.
TEST_P(OutputFileKinds, SyncsDataBeforeTheNameAndTheFolderAfterWhenAsked)
{
    const std::string path = dir / "out.bmp";
    for (const bool sync : {true, false}) {
        for (const bool replacing : {false, true}) {
            SCOPED_TRACE(std::string(sync ? "sync" : "no sync") + (replacing ? ", replacing" : ""));
            fs::remove(path);
            if (replacing)
                WriteFileBytes(path, Precious);
            // The output is made by a separate program, so that the traced calls are its own and
            // not those of the test process.
            std::vector<std::string> args = {TESSARO_COMMIT_OUTPUT, path};
            if (sync)
                args.push_back("--sync");
            const auto calls = TracedSyncCalls(args, "out.bmp");
            if (!calls)
                GTEST_SKIP() << "strace is missing or cannot trace here";
            EXPECT_EQ(ReadFileBytes(path), Written);

            // The entry ending in " final" marks where the file takes its name and splits the list
            // in two: the data's sync must be counted before it, the folder's after it.
            const auto named =
                std::find_if(calls->begin(), calls->end(), [](const std::string& c) { return c.ends_with(" final"); });
            ASSERT_NE(named, calls->end()) << testing::PrintToString(*calls);
            if (sync) {
                // The range stops short of the naming call, so an fdatasync that came only after
                // it would count 0 here and fail.
                EXPECT_EQ(std::count(calls->begin(), named, "fdatasync"), 1) << testing::PrintToString(*calls);
                EXPECT_EQ(std::count(named, calls->end(), "fsync"), 1) << testing::PrintToString(*calls);
            } else {
                // Without sync the whole list is searched, since neither call may appear on either
                // side of the naming.
                EXPECT_EQ(std::count(calls->begin(), calls->end(), "fdatasync"), 0) << testing::PrintToString(*calls);
                EXPECT_EQ(std::count(calls->begin(), calls->end(), "fsync"), 0) << testing::PrintToString(*calls);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, OutputFileKinds, testing::Values(Unfinished::Unnamed, Unfinished::Hidden), KindName);

}  // namespace
