// Buffered writes and the 16-to-8-bit conversion.
#include "formats/OutputBuffer.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace formats {

namespace {

// Gathers small writes in memory and sends them to the descriptor in order, resuming after
// interrupted or partial writes. Write flushes when a piece would not fit, and Flush sends the
// remainder, so it must end the output. One failure makes both refuse from then on.
bool WriteAll(int fd, const std::uint8_t* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t put = write(fd, data, size);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        data += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

}  // namespace

bool OutputBuffer::Write(const void* data, std::size_t size)
{
    if (failed_)
        return false;
    if (buffer_.size() + size > Capacity && !Flush())
        return false;
    // The buffer is already empty here, so a large piece can bypass it without overtaking earlier
    // bytes.
    if (size >= Capacity) {
        failed_ = !WriteAll(fd_, static_cast<const std::uint8_t*>(data), size);
        return !failed_;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    buffer_.insert(buffer_.end(), bytes, bytes + size);
    return true;
}

bool OutputBuffer::Flush()
{
    if (failed_)
        return false;
    failed_ = !WriteAll(fd_, buffer_.data(), buffer_.size());
    buffer_.clear();
    return !failed_;
}

void SamplesTo8Bit(const std::uint8_t* from, std::size_t count, std::uint8_t* to)
{
    for (std::size_t i = 0; i < count; ++i) {
        std::uint16_t v;
        std::memcpy(&v, from + 2 * i, 2);
        // Adding 32767, half the divisor, rounds to nearest: 32768 gives 128.
        to[i] = static_cast<std::uint8_t>((v * 255u + 32767u) / 65535u);
    }
}

}  // namespace formats
