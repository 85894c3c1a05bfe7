// Whole reads and writes that survive signals and partial transfers.
#include "bmp/FileIo.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <sys/uio.h>
#include <unistd.h>

namespace bmp {

// Repeats read, write and writev until the whole transfer is done, so that callers need not handle
// short counts. A call interrupted by a signal (EINTR) is tried again; other errors end the
// transfer with errno left for the caller. At the end of a file ReadFull returns a count below
// size, which tells a short file from an error. WriteRow hands what a partial write left over to
// WriteFull.
ssize_t ReadFull(int fd, void* buffer, std::size_t size)
{
    auto* p = static_cast<std::uint8_t*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = read(fd, p + done, size - done);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<ssize_t>(done);
}

bool WriteFull(int fd, const void* buffer, std::size_t size)
{
    const auto* p = static_cast<const std::uint8_t*>(buffer);
    while (size > 0) {
        const ssize_t put = write(fd, p, size);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

bool WriteRow(int fd, const std::uint8_t* row, std::size_t rowBytes, std::size_t padBytes)
{
    // padBytes must not exceed 4, the length of this array, as the padding is read from it.
    static const std::uint8_t zeros[4] = {};
    iovec parts[2] = {{const_cast<std::uint8_t*>(row), rowBytes}, {const_cast<std::uint8_t*>(zeros), padBytes}};
    for (;;) {
        const ssize_t put = writev(fd, parts, 2);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (static_cast<std::size_t>(put) == rowBytes + padBytes)
            return true;
        // A partial write: finish the rest the plain way.
        std::size_t done = static_cast<std::size_t>(put);
        // With a row of 10 bytes and 2 of padding, 7 bytes put leave row bytes 7 to 9 and both
        // zeros.
        if (done < rowBytes)
            return WriteFull(fd, row + done, rowBytes - done) && WriteFull(fd, zeros, padBytes);
        // In the same example 11 bytes put leave 2 - (11 - 10) = 1 zero.
        return WriteFull(fd, zeros, padBytes - (done - rowBytes));
    }
}

void Report(const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
}

}  // namespace bmp
