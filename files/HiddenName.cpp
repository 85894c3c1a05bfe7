// Making hidden names and finding those that killed runs left behind.
#include "files/HiddenName.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/random.h>
#include <unistd.h>

namespace files {
namespace {

constexpr char Mark[] = ".tessaro-";
constexpr std::size_t MarkChars = sizeof Mark - 1;
constexpr std::size_t PidDigits = 10;     // the most a process id takes
constexpr std::size_t MachineDigits = 8;  // hexadecimal
constexpr std::size_t RandomChars = 8;
// The leading dot, the mark, the process id, "-", the machine, ".", the random part.
constexpr std::size_t Added = 1 + MarkChars + PidDigits + 1 + MachineDigits + 1 + RandomChars;
constexpr char RandomDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";

// This machine and the process ids it gives out: the host name and the pid
// namespace, hashed (FNV-1a) into 8 hexadecimal digits.
std::string MachineToken()
{
    char text[512] = {};
    gethostname(text, 255);
    const std::size_t host = std::char_traits<char>::length(text);
    const ssize_t ns = readlink("/proc/self/ns/pid", text + host + 1, sizeof text - host - 2);
    const std::size_t length = host + 1 + static_cast<std::size_t>(ns > 0 ? ns : 0);
    std::uint32_t hash = 2166136261u;
    for (std::size_t k = 0; k < length; ++k)
        hash = (hash ^ static_cast<unsigned char>(text[k])) * 16777619u;
    char token[MachineDigits + 1];
    std::snprintf(token, sizeof token, "%08x", hash);
    return token;
}

// The part of fileName that a hidden name keeps.
std::string KeptPart(const std::string& fileName, std::size_t nameMax)
{
    std::size_t keep = fileName.size();
    if (keep + Added > nameMax) {
        keep = nameMax > Added ? nameMax - Added : 0;
        while (keep > 0 && (static_cast<unsigned char>(fileName[keep]) & 0xC0) == 0x80)
            --keep;
    }
    return fileName.substr(0, keep);
}

// The process id between head and tail + RandomChars, or 0 when entry does
// not have that shape.
pid_t MakerOf(const std::string& entry, const std::string& head, const std::string& tail)
{
    if (entry.size() < head.size() + 1 + tail.size() + RandomChars || entry.compare(0, head.size(), head) != 0)
        return 0;
    const std::size_t tailAt = entry.size() - RandomChars - tail.size();
    if (tailAt - head.size() > PidDigits || entry.compare(tailAt, tail.size(), tail) != 0)
        return 0;
    long long pid = 0;
    for (std::size_t k = head.size(); k < tailAt; ++k) {
        if (entry[k] < '0' || entry[k] > '9')
            return 0;
        pid = pid * 10 + (entry[k] - '0');
    }
    return pid <= 0x7FFFFFFF ? static_cast<pid_t>(pid) : 0;
}

}  // namespace

std::string HiddenNameFor(const std::string& fileName, std::size_t nameMax)
{
    unsigned char bytes[RandomChars] = {};
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        // Without the system's randomness the clock still varies between tries.
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        for (std::size_t k = 0; k < RandomChars; ++k)
            bytes[k] = static_cast<unsigned char>(static_cast<std::uint64_t>(now.tv_nsec) >> (3 * k));
    }
    std::string name = "." + KeptPart(fileName, nameMax) + Mark + std::to_string(getpid()) + "-" + MachineToken() + ".";
    for (const unsigned char byte : bytes)
        name += RandomDigits[byte % (sizeof RandomDigits - 1)];
    return name;
}

pid_t HiddenNameMaker(const std::string& entry, const std::string& fileName, std::size_t nameMax)
{
    return MakerOf(entry, "." + KeptPart(fileName, nameMax) + Mark, "-" + MachineToken() + ".");
}

void RemoveLeftovers(int folderFd, const std::string& fileName, std::size_t nameMax)
{
    const std::string head = "." + KeptPart(fileName, nameMax) + Mark;
    const std::string tail = "-" + MachineToken() + ".";
    const int listFd = openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0)
        return;
    const std::unique_ptr<DIR, int (*)(DIR*)> folder(fdopendir(listFd), closedir);
    if (folder == nullptr) {
        close(listFd);
        return;
    }
    while (const dirent* entry = readdir(folder.get())) {
        const pid_t maker = MakerOf(entry->d_name, head, tail);
        // A process id in use may be the maker's or a new process's: either way, keep the file.
        if (maker > 0 && maker != getpid() && kill(maker, 0) != 0 && errno == ESRCH)
            unlinkat(folderFd, entry->d_name, 0);
    }
}

}  // namespace files
