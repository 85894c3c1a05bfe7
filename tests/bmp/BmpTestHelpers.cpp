#include "tests/bmp/BmpTestHelpers.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

std::uint16_t Le16(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    return static_cast<std::uint16_t>(bytes.at(at) | bytes.at(at + 1) << 8);
}

std::uint32_t Le32(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    return Le16(bytes, at) | static_cast<std::uint32_t>(Le16(bytes, at + 2)) << 16;
}

void SetLe32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value)
{
    for (int k = 0; k < 4; ++k)
        bytes.at(at + k) = static_cast<std::uint8_t>(value >> (8 * k));
}

// Through a pipe rather than a file, so that a test's file size limit does
// not cut the capture short. The write end does not block: a statement that
// printed more than the pipe holds would lose the rest, not hang.
std::string StderrOf(const std::function<void()>& statement)
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        ADD_FAILURE() << "pipe2 failed";
        statement();
        return {};
    }
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    dup2(ends[1], STDERR_FILENO);
    close(ends[1]);
    statement();
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);

    std::string printed;
    char chunk[256];
    ssize_t got = 0;
    while ((got = read(ends[0], chunk, sizeof chunk)) > 0)
        printed.append(chunk, static_cast<std::size_t>(got));
    close(ends[0]);
    return printed;
}

int OpenDescriptorCount()
{
    const auto entries = FolderEntries("/proc/self/fd");
    return static_cast<int>(entries.size());
}

std::vector<std::string> FolderEntries(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}
