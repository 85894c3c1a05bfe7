// An input file opened read-only, refused unless it is a regular file, with
// buffered sequential reads for the PNG and JPEG decoders.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace formats {

class InputFile {
public:
    InputFile() = default;
    ~InputFile();
    InputFile(InputFile&& other) noexcept;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Opens a regular file; anything else (a FIFO, a device, a folder) is
    // refused before it is opened, since reading it could block or never end.
    bool Open(const std::string& path);
    int fd() const { return fd_; }
    // Hands the descriptor over to a library that closes it.
    int Release();
    std::int64_t Size() const { return size_; }

    // Reads up to size bytes at offset; the bytes read, or -1 on an error.
    ssize_t ReadAt(std::int64_t offset, void* buffer, std::size_t size) const;

    // Sequential reads through a buffer. Read returns the bytes delivered,
    // fewer than asked only at the end of the file or on an error.
    std::size_t Read(void* buffer, std::size_t size);
    // The next buffered bytes, refilling when empty; an empty result at the
    // end of the file or on an error.
    std::pair<const std::uint8_t*, std::size_t> NextBlock();
    bool HitEnd() const { return hitEnd_; }
    bool Failed() const { return failed_; }

private:
    bool Refill();

    int fd_ = -1;
    std::int64_t size_ = 0;
    std::vector<std::uint8_t> buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool hitEnd_ = false;
    bool failed_ = false;
};

}  // namespace formats
