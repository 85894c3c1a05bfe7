// Helpers for the fault-injection tests: a child process to break things
// in (dropped rights, a private small disk), the two ways an unfinished
// output is kept, tessaro-cli caught in the middle of a job, and a look at
// what a folder holds.
#pragma once

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/types.h>
#include <tuple>
#include <vector>

namespace faults {

// Runs body in a forked child and returns what it returned: empty when all
// held, else what went wrong. A text that starts with SkipMark says why the
// fault could not be made here. A child that dies says how.
inline constexpr const char* SkipMark = "skip: ";
std::string InChild(const std::function<std::string()>& body);
bool IsSkip(const std::string& report);

// For the rest of this (child) process, gives up root's rights so that file
// permissions bite. Empty, or a SkipMark text when they cannot be made to bite.
std::string BecomeUnprivileged(const std::string& probeFolder);

// For the rest of this (child) process, puts a tmpfs of the given size at
// folder in a mount namespace of its own: no one else sees it, and it goes
// away with the process. Empty, or a SkipMark text saying why not.
std::string MountSmallDisk(const std::string& folder, std::size_t bytes);

// How an unfinished output is kept while a job writes it.
enum class Unfinished {
    Unnamed,  // an unnamed file where the file system has them (O_TMPFILE)
    Hidden,   // a hidden named file, as where it has not
};
const char* NameOf(Unfinished kind);

// Test names "<kind>_<label>" for parameters (kind, a case with a label).
template <typename Case>
std::string KindAndLabel(const testing::TestParamInfo<std::tuple<Unfinished, Case>>& info)
{
    return std::string(NameOf(std::get<0>(info.param))) + "_" + std::get<1>(info.param).label;
}

// Sets TESSARO_NO_TMPFILE for the hidden kind while it lives.
class UnfinishedKindSetting {
public:
    explicit UnfinishedKindSetting(Unfinished kind);
    ~UnfinishedKindSetting();
    UnfinishedKindSetting(const UnfinishedKindSetting&) = delete;
    UnfinishedKindSetting& operator=(const UnfinishedKindSetting&) = delete;
};

// Whether folder's file system makes unnamed files.
bool MakesUnnamedFiles(const std::string& folder);

// The hidden names that stand for an unfinished output named fileName:
// "." + fileName (shortened near the name limit) + ".tessaro-" + process id
// + "-" + machine (8 hexadecimal digits) + "." + 8 characters.
bool IsUnfinishedNameFor(const std::string& entry, const std::string& fileName);

// Starts tessaro-cli with args, the unfinished output kept as kind says,
// stdout and stderr sent to outFd and errFd where given (else /dev/null).
pid_t StartCli(const std::vector<std::string>& args, Unfinished kind, int outFd = -1, int errFd = -1);

// Whether process pid holds a file of folder open: an unfinished output
// while it writes one.
bool HoldsFileIn(pid_t pid, const std::string& folder);

// Waits up to ten seconds for process pid to hold a file of folder open;
// false if it never did, or ended first.
bool WaitUntilWritingInto(pid_t pid, const std::string& folder);

// Stops process pid in the middle of writing an output into folder, before
// outputName appears there (unchecked when empty): true with the process
// stopped (SIGSTOP), false if the job ended, or named its output, before it
// could be caught.
bool StopWhileWriting(pid_t pid, const std::string& folder, const std::string& outputName);

// Waits for process pid to end; its wait status.
int WaitStatus(pid_t pid);

// Replaces an earlier file at folder/out.bmp by each kind of earlier file
// (modes from 0444 to 0751; owned by another user and group, which only
// root can make and is skipped otherwise), with a hard link to it at
// folder/old.bmp. replace(path) writes the new file and says what went
// wrong, empty when nothing. Returns what tells that a result is not a new
// file with the earlier file's mode, owner and group, the hard link keeping
// the old content; empty when every one is.
std::string CheckReplacementsKeepModeAndOwner(const std::string& folder,
                                              const std::function<std::string(const std::string& path)>& replace);

// Whether text is well-formed UTF-8.
bool IsUtf8(const std::string& text);

}  // namespace faults
