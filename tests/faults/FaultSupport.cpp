/*
 * Runs test steps that must not touch the test process, and drives the command-line program while
 * it writes its output. InChild forks and brings a text report back through a pipe; the steps that
 * change the user or the mounts for good are fit for its body and answer with an empty string, or
 * with a text that starts with SkipMark where the system can't support the test. The second group
 * starts the program, watches its open files through /proc, freezes it in mid-write and collects
 * its status. The rest checks names, replaced files and text.
 */
#include "tests/faults/FaultSupport.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "tests/support/TestBmp.h"

namespace faults {

namespace {

// Reads errno, so it must be called straight after the failing call, before anything else can
// overwrite it. The leading SkipMark is what makes IsSkip take the text as a skip.
std::string Why(const char* what)
{
    return std::string(SkipMark) + what + ": " + std::strerror(errno);
}

// The user and group that own nothing.
constexpr uid_t Nobody = 65534;

}  // namespace

// The child has its own copy of memory, so the body's changes to variables, user or mounts end
// with it and only the returned string reaches the caller. A crash or a nonzero exit is appended
// to whatever report had arrived, so it can't pass for an empty, successful one.
std::string InChild(const std::function<std::string()>& body)
{
    int ends[2];
    if (pipe(ends) != 0)
        return "pipe failed";
    const pid_t pid = fork();
    if (pid < 0)
        return "fork failed";
    if (pid == 0) {
        close(ends[0]);
        // Nothing may leave the child but its report: an exception would
        // carry on with the rest of the test run in here.
        std::string report;
        try {
            report = body();
        } catch (const std::exception& e) {
            report = std::string("uncaught exception: ") + e.what();
        } catch (...) {
            report = "uncaught exception";
        }
        // A pipe may take fewer bytes than offered, so the rest is sent in further rounds.
        std::size_t done = 0;
        while (done < report.size()) {
            const ssize_t put = write(ends[1], report.data() + done, report.size() - done);
            if (put <= 0)
                break;
            done += static_cast<std::size_t>(put);
        }
        // Ends without running static destructors or atexit handlers, which belong to the parent's
        // test run.
        std::_Exit(0);
    }
    // The parent's copy of the write end has to go first: read reports the end of the data only
    // once no process holds that end open.
    close(ends[1]);
    std::string report;
    char chunk[512];
    ssize_t got = 0;
    // Draining comes before waitpid. A report larger than the pipe's buffer would otherwise block
    // the child in write while the parent waits for it to end.
    while ((got = read(ends[0], chunk, sizeof chunk)) > 0 || (got < 0 && errno == EINTR))
        if (got > 0)
            report.append(chunk, static_cast<std::size_t>(got));
    close(ends[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFSIGNALED(status))
        return report + "[child ended by signal " + std::to_string(WTERMSIG(status)) + "]";
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return report + "[child exited with " + std::to_string(WEXITSTATUS(status)) + "]";
    return report;
}

bool IsSkip(const std::string& report)
{
    return report.rfind(SkipMark, 0) == 0;
}

// There is no way back to root afterwards, so anything that needs root, such as MountSmallDisk,
// has to come first. Returns an empty string once permissions are known to hold for this process.
std::string BecomeUnprivileged(const std::string& probeFolder)
{
    if (geteuid() == 0) {
        // The user goes last: after setuid the process no longer has the right to change its
        // groups.
        if (setgroups(0, nullptr) != 0 || setgid(Nobody) != 0 || setuid(Nobody) != 0)
            return Why("cannot give up root's rights");
    }
    // Some users (or capabilities) read anything: then there is nothing to test.
    const std::string probe = probeFolder + "/.permission-probe";
    // Mode 0000 doesn't affect the descriptor that creates the file; only the second open below
    // puts the permissions to the test. O_EXCL makes sure the probe is a new file with that mode.
    const int created = open(probe.c_str(), O_CREAT | O_WRONLY | O_EXCL, 0000);
    if (created < 0)
        return Why("cannot make a probe file");
    close(created);
    const int opened = open(probe.c_str(), O_RDONLY);
    unlink(probe.c_str());
    if (opened >= 0) {
        close(opened);
        return std::string(SkipMark) + "file permissions do not bite for this user";
    }
    return {};
}

// The calling process moves into a mount namespace of its own, and the tmpfs disappears with the
// last process in it. Mode 0777 lets the process still write there after BecomeUnprivileged.
std::string MountSmallDisk(const std::string& folder, std::size_t bytes)
{
    if (geteuid() != 0)
        return std::string(SkipMark) + "mounting a small file system needs root";
    if (unshare(CLONE_NEWNS) != 0)
        return Why("no mount namespace of our own");
    // Nothing mounted here may reach the rest of the system.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return Why("cannot make the mounts private");
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
    if (mount("tessaro-test", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, options.c_str()) != 0)
        return Why("cannot mount a tmpfs");
    return {};
}

const char* NameOf(Unfinished kind)
{
    return kind == Unfinished::Unnamed ? "Unnamed" : "Hidden";
}

// The environment belongs to the whole process and is inherited through execv, which is how
// StartCli passes the choice on. The destructor removes the variable and doesn't bring back an
// earlier value.
UnfinishedKindSetting::UnfinishedKindSetting(Unfinished kind)
{
    if (kind == Unfinished::Hidden)
        setenv("TESSARO_NO_TMPFILE", "1", 1);
    else
        unsetenv("TESSARO_NO_TMPFILE");
}

UnfinishedKindSetting::~UnfinishedKindSetting()
{
    unsetenv("TESSARO_NO_TMPFILE");
}

// Asks the file system itself, as not every one supports O_TMPFILE. The file never gets a name, so
// closing it leaves nothing behind.
bool MakesUnnamedFiles(const std::string& folder)
{
    const int fd = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

// For "out.bmp", ".out.tessaro-42-0123abcd.a1b2c3d4" has the mark at 4 and 33 characters: the last
// 18 are the tail, 33 - 18 - 4 - 9 = 2 are the pid "42", and the kept part "out" begins the file
// name.
bool IsUnfinishedNameFor(const std::string& entry, const std::string& fileName)
{
    // "." + kept + ".tessaro-" + pid + "-" + 8 hexadecimal digits + "." + 8 characters
    constexpr std::size_t Tail = 1 + 8 + 1 + 8;
    const std::string mark = ".tessaro-";
    // Searched from the end, as the kept part of the name may contain the mark too. The size test
    // below leaves room for at least one pid digit, which keeps the unsigned subtractions from
    // wrapping.
    const std::size_t at = entry.rfind(mark);
    if (entry.empty() || entry.front() != '.' || at == std::string::npos || at == 0 ||
        entry.size() < at + mark.size() + 1 + Tail)
        return false;
    const std::string pid = entry.substr(at + mark.size(), entry.size() - Tail - at - mark.size());
    const std::string tail = entry.substr(entry.size() - Tail);
    const auto all = [](const std::string& text, const char* of) {
        return !text.empty() && text.find_first_not_of(of) == std::string::npos;
    };
    return fileName.rfind(entry.substr(1, at - 1), 0) == 0 && all(pid, "0123456789") && tail[0] == '-' &&
           all(tail.substr(1, 8), "0123456789abcdef") && tail[9] == '.' &&
           all(tail.substr(10), "abcdefghijklmnopqrstuvwxyz0123456789");
}

// Returns without waiting, so the caller has to collect the child, for instance with WaitStatus. A
// negative descriptor sends that stream to /dev/null; exit code 127 means the program could not be
// started.
pid_t StartCli(const std::vector<std::string>& args, Unfinished kind, int outFd, int errFd)
{
    std::vector<const char*> argv = {TESSARO_CLI};
    for (const std::string& arg : args)
        argv.push_back(arg.c_str());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int devNull = open("/dev/null", O_RDWR);
        dup2(devNull, STDIN_FILENO);
        dup2(outFd >= 0 ? outFd : devNull, STDOUT_FILENO);
        dup2(errFd >= 0 ? errFd : devNull, STDERR_FILENO);
        const UnfinishedKindSetting setting(kind);
        execv(TESSARO_CLI, const_cast<char* const*>(argv.data()));
        _exit(127);
    }
    return pid;
}

// Compares the link targets in /proc, so an unnamed file is found by its folder as well. The
// folder must be spelled as the kernel shows it; the added slash keeps "/tmp/a" from matching
// "/tmp/ab".
bool HoldsFileIn(pid_t pid, const std::string& folder)
{
    std::error_code error;
    const std::string prefix = folder + "/";
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        const auto target = std::filesystem::read_symlink(entry.path(), error);
        if (!error && target.string().rfind(prefix, 0) == 0)
            return true;
    }
    return false;
}

bool WaitUntilWritingInto(pid_t pid, const std::string& folder)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        if (HoldsFileIn(pid, folder))
            return true;
        siginfo_t ended{};
        // WNOWAIT leaves an ended child for a later waitpid. With WNOHANG, si_pid stays 0 while
        // the child is still running.
        if (waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOHANG | WNOWAIT) != 0 || ended.si_pid != 0)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
}

// On true the child is left stopped, and the caller has to continue or kill it before WaitStatus,
// which would otherwise block.
bool StopWhileWriting(pid_t pid, const std::string& folder, const std::string& outputName)
{
    if (!WaitUntilWritingInto(pid, folder))
        return false;
    kill(pid, SIGSTOP);
    siginfo_t info{};
    // SIGSTOP takes effect with a delay, so this waits until the child has really stopped, or has
    // ended first.
    waitid(P_PID, static_cast<id_t>(pid), &info, WSTOPPED | WEXITED | WNOWAIT);
    if (info.si_code != CLD_STOPPED)
        return false;
    std::error_code error;
    // The child ran on between the first look and the stop, so it may have finished its output by
    // now. Only a check on the frozen process holds.
    if (HoldsFileIn(pid, folder) && (outputName.empty() || !std::filesystem::exists(folder + "/" + outputName, error)))
        return true;
    kill(pid, SIGCONT);
    return false;
}

int WaitStatus(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

std::string CheckReplacementsKeepModeAndOwner(const std::string& folder,
                                              const std::function<std::string(const std::string& path)>& replace)
{
    struct Case {
        mode_t mode;
        uid_t owner;  // -1: the process's own
        gid_t group;
    };
    // chown leaves an id of -1 unchanged, so these cases keep the ids the file was created with.
    const uid_t own = static_cast<uid_t>(-1);
    const gid_t ownGroup = static_cast<gid_t>(-1);
    const Case cases[] = {
        {0600, own, ownGroup},  {0444, own, ownGroup}, {0751, own, ownGroup},
        {0640, Nobody, Nobody}, {0664, own, Nobody},
    };
    const std::vector<std::uint8_t> earlier = {'e', 'a', 'r', 'l', 'i', 'e', 'r'};
    const std::string path = folder + "/out.bmp";
    const std::string hardLink = folder + "/old.bmp";
    std::string failures;
    for (const Case& c : cases) {
        // Numbers are printed in decimal: mode 0600 reads as 384.
        const std::string label = "mode " + std::to_string(c.mode) + ", owner " + std::to_string(c.owner) + ":" +
                                  std::to_string(c.group) + ": ";
        if (geteuid() != 0 && (c.owner != own || c.group != ownGroup)) {
            std::printf("%sskipped: giving a file to another user needs root\n", label.c_str());
            continue;
        }
        std::filesystem::remove(path);
        std::filesystem::remove(hardLink);
        WriteFileBytes(path, earlier);
        // The second name keeps the earlier file alive after the replacement. Its inode number
        // can't be reused then, so equal numbers below mean the same file, and its content shows
        // whether that file was written to.
        std::filesystem::create_hard_link(path, hardLink);
        struct stat before {};
        if (chown(path.c_str(), c.owner, c.group) != 0 || chmod(path.c_str(), c.mode) != 0 ||
            stat(path.c_str(), &before) != 0) {
            failures += label + "cannot make the earlier file\n";
            continue;
        }
        if (const std::string failed = replace(path); !failed.empty()) {
            failures += label + failed + "\n";
            continue;
        }
        struct stat after {};
        stat(path.c_str(), &after);
        if (after.st_ino == before.st_ino)
            failures += label + "written into the earlier file\n";
        if ((after.st_mode & 07777) != c.mode || after.st_uid != before.st_uid || after.st_gid != before.st_gid)
            failures += label + "became mode " + std::to_string(after.st_mode & 07777) + ", owner " +
                        std::to_string(after.st_uid) + ":" + std::to_string(after.st_gid) + "\n";
        if (ReadFileBytes(hardLink) != earlier)
            failures += label + "the hard link lost the earlier content\n";
    }
    return failures;
}

// Checks lead and continuation bytes: 0xC3 0xA9 passes, as 0xC3 >> 5 is 6, which asks for one
// trailing byte, and 0xA9 & 0xC0 is 0x80. A sequence cut off at the end fails, and empty text
// passes.
bool IsUtf8(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const int trailing = lead < 0x80           ? 0
                             : (lead >> 5) == 0x6  ? 1
                             : (lead >> 4) == 0xE  ? 2
                             : (lead >> 3) == 0x1E ? 3
                                                   : -1;
        if (trailing < 0 || i + trailing >= text.size())
            return false;
        for (int k = 1; k <= trailing; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        i += 1 + trailing;
    }
    return true;
}

}  // namespace faults
