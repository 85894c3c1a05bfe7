// Files for the fuzz targets: the fuzzer's bytes as a regular file that the
// BMP reader opens by name, and a private folder for a job's output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// An anonymous in-memory file holding the given bytes, reached by name
// through /proc/self/fd. Gone when this object is.
class MemoryFile {
public:
    MemoryFile(const std::uint8_t* data, std::size_t size);
    ~MemoryFile();
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    const std::string& path() const { return path_; }

    // Whether the file still holds exactly these bytes.
    bool Holds(const std::uint8_t* data, std::size_t size) const;

private:
    int fd_ = -1;
    std::string path_;
};

// Little-endian fields at an offset of the fuzzer's bytes; 0 where the
// bytes end first.
std::uint32_t ReadU32(const std::uint8_t* data, std::size_t size, std::size_t offset);
std::uint16_t ReadU16(const std::uint8_t* data, std::size_t size, std::size_t offset);

// A folder of the process's own under the temporary folder, made on first
// use and removed with everything in it when the process exits normally.
const std::string& FuzzOutputFolder();

// The names in a folder, "." and ".." left out.
std::size_t CountEntries(const std::string& folder);

// Stops the process with a message when an expectation of the target fails:
// the fuzzer then keeps the input as a crash.
[[noreturn]] void FuzzCheckFailed(const char* what, const char* file, int line);
#define FUZZ_CHECK(condition) ((condition) ? static_cast<void>(0) : FuzzCheckFailed(#condition, __FILE__, __LINE__))
