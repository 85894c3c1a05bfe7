/*
 * Gives the fuzz targets their files and their way to fail. The input is copied into an anonymous
 * memory file that is opened by path and can later be compared with the original bytes, while
 * output goes to one folder shared by the whole process. Failures to set these up abort, as a
 * failed expectation does, so no run continues without its files.
 */
#include "tests/fuzz/FuzzFiles.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

bool WriteAll(int fd, const std::uint8_t* data, std::size_t size)
{
    // write may take fewer bytes than offered, so the rest is offered again; an empty input
    // succeeds without a call.
    while (size > 0) {
        const ssize_t put = write(fd, data, size);
        if (put <= 0)
            return false;
        data += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

class OwnFolder {
public:
    OwnFolder()
    {
        // mkdtemp replaces the X's in place, so it needs a writable string, which then holds the
        // real path.
        std::string pattern = (std::filesystem::temp_directory_path() / "tessaro-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            std::perror("tessaro fuzz: cannot make a temporary folder");
            std::abort();
        }
        path = pattern;
    }
    ~OwnFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

}  // namespace

MemoryFile::MemoryFile(const std::uint8_t* data, std::size_t size)
{
    fd_ = memfd_create("tessaro-fuzz-input", MFD_CLOEXEC);
    if (fd_ < 0 || !WriteAll(fd_, data, size)) {
        std::perror("tessaro fuzz: cannot hold the input in memory");
        std::abort();
    }
    path_ = "/proc/self/fd/" + std::to_string(fd_);
}

MemoryFile::~MemoryFile()
{
    close(fd_);
}

bool MemoryFile::Holds(const std::uint8_t* data, std::size_t size) const
{
    // The extra byte reveals a file that has grown: pread would then return size + 1. Reading at
    // offset 0 leaves the file position alone.
    std::vector<std::uint8_t> now(size + 1);
    const ssize_t got = pread(fd_, now.data(), now.size(), 0);
    return got == static_cast<ssize_t>(size) && std::equal(data, data + size, now.begin());
}

std::uint32_t ReadU32(const std::uint8_t* data, std::size_t size, std::size_t offset)
{
    // The size is tested first because size - 4 would wrap round for shorter inputs; offset + 4 >
    // size could overflow instead.
    if (size < 4 || offset > size - 4)
        return 0;
    return std::uint32_t{data[offset]} | std::uint32_t{data[offset + 1]} << 8 | std::uint32_t{data[offset + 2]} << 16 |
           std::uint32_t{data[offset + 3]} << 24;
}

std::uint16_t ReadU16(const std::uint8_t* data, std::size_t size, std::size_t offset)
{
    if (size < 2 || offset > size - 2)
        return 0;
    return static_cast<std::uint16_t>(data[offset] | data[offset + 1] << 8);
}

const std::string& FuzzOutputFolder()
{
    static const OwnFolder folder;
    return folder.path;
}

std::size_t CountEntries(const std::string& folder)
{
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++n;
    return n;
}

// Present under a sanitizer: prints on the report stream, which stays open
// when the fuzzer closes the target's stderr.
extern "C" [[gnu::weak]] void __sanitizer_report_error_summary(const char* summary);

void FuzzCheckFailed(const char* what, const char* file, int line)
{
    const std::string text = std::string(file) + ":" + std::to_string(line) + ": expectation failed: " + what;
    std::fprintf(stderr, "%s\n", text.c_str());
    if (__sanitizer_report_error_summary)
        __sanitizer_report_error_summary(text.c_str());
    std::abort();
}
