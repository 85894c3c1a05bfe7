#include "tests/faults/FaultSupport.h"

#include <algorithm>
#include <cerrno>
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
#include <unistd.h>

namespace faults {

namespace {

std::string Why(const char* what)
{
    return std::string(SkipMark) + what + ": " + std::strerror(errno);
}

// The user and group that own nothing.
constexpr uid_t Nobody = 65534;

}  // namespace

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
        std::size_t done = 0;
        while (done < report.size()) {
            const ssize_t put = write(ends[1], report.data() + done, report.size() - done);
            if (put <= 0)
                break;
            done += static_cast<std::size_t>(put);
        }
        std::_Exit(0);
    }
    close(ends[1]);
    std::string report;
    char chunk[512];
    ssize_t got = 0;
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

std::string BecomeUnprivileged(const std::string& probeFolder)
{
    if (geteuid() == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(Nobody) != 0 || setuid(Nobody) != 0)
            return Why("cannot give up root's rights");
    }
    // Some users (or capabilities) read anything: then there is nothing to test.
    const std::string probe = probeFolder + "/.permission-probe";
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

bool MakesUnnamedFiles(const std::string& folder)
{
    const int fd = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

bool IsUnfinishedNameFor(const std::string& entry, const std::string& fileName)
{
    constexpr std::size_t RandomChars = 8;
    if (entry.size() < 2 + RandomChars || entry.front() != '.' || entry[entry.size() - RandomChars - 1] != '.')
        return false;
    const std::string kept = entry.substr(1, entry.size() - RandomChars - 2);
    return fileName.rfind(kept, 0) == 0;
}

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
