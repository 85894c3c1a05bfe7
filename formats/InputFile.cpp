// Opening and reading the input file.
#include "formats/InputFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace formats {

namespace {
// Wraps one read-only descriptor in two independent ways of reading. Open stores the descriptor
// and size; ReadAt then reads by offset without touching the shared position, while Read and
// NextBlock take turns on one buffer that Refill loads. The unread bytes are those from begin_ to
// end_, and Refill runs only once the two are equal.
constexpr std::size_t BufferBytes = 64 * 1024;
}

InputFile::InputFile(InputFile&& other) noexcept
    : fd_(other.fd_), size_(other.size_), buffer_(std::move(other.buffer_)), begin_(other.begin_), end_(other.end_),
      hitEnd_(other.hitEnd_), failed_(other.failed_)
{
    // Leaves the moved-from object without a descriptor, so only one destructor closes it.
    other.fd_ = -1;
}

InputFile::~InputFile()
{
    if (fd_ >= 0)
        close(fd_);
}

bool InputFile::Open(const std::string& path)
{
    struct stat named {};
    if (stat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode))
        return false;
    // O_NONBLOCK keeps the open from waiting should the node have become a FIFO since.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st {};
    // Checks the node that was actually opened, since the path may have changed after stat; the
    // size also comes from this descriptor.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return false;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    fd_ = fd;
    size_ = st.st_size;
    return true;
}

int InputFile::Release()
{
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

ssize_t InputFile::ReadAt(std::int64_t offset, void* buffer, std::size_t size) const
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = pread(fd_, static_cast<char*>(buffer) + done, size - done, offset + done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        // End of file gives a short count, while an error gives -1 even after some bytes arrived.
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<ssize_t>(done);
}

bool InputFile::Refill()
{
    if (buffer_.empty())
        buffer_.resize(BufferBytes);
    begin_ = end_ = 0;
    for (;;) {
        const ssize_t got = read(fd_, buffer_.data(), buffer_.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            failed_ = true;
            return false;
        }
        if (got == 0) {
            hitEnd_ = true;
            return false;
        }
        end_ = static_cast<std::size_t>(got);
        return true;
    }
}

std::size_t InputFile::Read(void* buffer, std::size_t size)
{
    std::size_t done = 0;
    // A 100000-byte request on an empty buffer may copy 65536 bytes, refill, then copy 34464.
    while (done < size) {
        if (begin_ == end_ && !Refill())
            break;
        const std::size_t n = std::min(size - done, end_ - begin_);
        std::memcpy(static_cast<std::uint8_t*>(buffer) + done, buffer_.data() + begin_, n);
        begin_ += n;
        done += n;
    }
    return done;
}

std::pair<const std::uint8_t*, std::size_t> InputFile::NextBlock()
{
    if (begin_ == end_ && !Refill())
        return {nullptr, 0};
    const auto block = std::make_pair(buffer_.data() + begin_, end_ - begin_);
    // The whole block counts as consumed at once; its pointer holds only until the next refill
    // overwrites the buffer.
    begin_ = end_;
    return block;
}

}  // namespace formats
