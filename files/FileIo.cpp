// Whole reads and writes that survive signals and partial transfers.
#include "files/FileIo.h"

#include <cerrno>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <vector>

namespace files {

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

namespace {

// Rows and their paddings as one list of pieces, at most this many rows per
// system call (the system takes up to 1024 pieces at once).
constexpr std::size_t RowsPerCall = 512;
const std::uint8_t zeros[4] = {};

// The pieces for rows first..first+rows-1: each row, then its padding.
int RowPieces(iovec* pieces, std::uint8_t* buffer, std::size_t rowBytes, std::size_t padBytes, std::size_t rows,
              std::uint8_t* padding)
{
    int n = 0;
    for (std::size_t r = 0; r < rows; ++r) {
        pieces[n++] = {buffer + r * rowBytes, rowBytes};
        if (padBytes != 0)
            pieces[n++] = {padding, padBytes};
    }
    return n;
}

// Moves the piece list past done bytes; returns the new start.
iovec* Advance(iovec* pieces, int& n, std::size_t done)
{
    while (n > 0 && done >= pieces->iov_len) {
        done -= pieces->iov_len;
        ++pieces;
        --n;
    }
    if (n > 0) {
        pieces->iov_base = static_cast<std::uint8_t*>(pieces->iov_base) + done;
        pieces->iov_len -= done;
    }
    return pieces;
}

// Rows shorter than this with padding go through a buffer of their own: the
// system spends more on a piece of a list than on copying a few bytes, and a
// narrow image has millions of rows.
constexpr std::size_t SmallRow = 256;
constexpr std::size_t StagedBytes = std::size_t{256} << 10;

// Copies n bytes (n < SmallRow) with two fixed-size copies that overlap in
// the middle: a call to memcpy for each of millions of rows of a few bytes
// would cost more than the bytes.
inline void CopySmall(std::uint8_t* to, const std::uint8_t* from, std::size_t n)
{
    const auto pair = [&](auto size) {
        std::memcpy(to, from, size);
        std::memcpy(to + n - size, from + n - size, size);
    };
    if (n >= 64)
        std::memcpy(to, from, n);
    else if (n >= 32)
        pair(std::integral_constant<std::size_t, 32>{});
    else if (n >= 16)
        pair(std::integral_constant<std::size_t, 16>{});
    else if (n >= 8)
        pair(std::integral_constant<std::size_t, 8>{});
    else if (n >= 4)
        pair(std::integral_constant<std::size_t, 4>{});
    else if (n != 0) {
        to[0] = from[0];
        to[n / 2] = from[n / 2];
        to[n - 1] = from[n - 1];
    }
}

std::ptrdiff_t ReadSmallRows(int fd, std::uint8_t* buffer, std::size_t rowBytes, std::size_t padBytes,
                             std::size_t count)
{
    const std::size_t stride = rowBytes + padBytes;
    const std::size_t rowsPerRead = std::max<std::size_t>(StagedBytes / stride, 1);
    std::vector<std::uint8_t> staged(std::min(count, rowsPerRead) * stride);
    std::size_t rowsDone = 0;
    while (rowsDone < count) {
        const std::size_t rows = std::min(count - rowsDone, rowsPerRead);
        const ssize_t got = ReadFull(fd, staged.data(), rows * stride);
        if (got < 0)
            return -1;
        // Rows whose bytes all came; a short final padding is no loss.
        const auto bytes = static_cast<std::size_t>(got);
        const std::size_t whole = std::min(rows, bytes / stride + (bytes % stride >= rowBytes ? 1 : 0));
        for (std::size_t r = 0; r < whole; ++r)
            CopySmall(buffer + (rowsDone + r) * rowBytes, staged.data() + r * stride, rowBytes);
        rowsDone += whole;
        if (bytes < rows * stride)
            break;
    }
    return static_cast<std::ptrdiff_t>(rowsDone);
}

bool WriteSmallRows(int fd, const std::uint8_t* buffer, std::size_t rowBytes, std::size_t padBytes, std::size_t count)
{
    const std::size_t stride = rowBytes + padBytes;
    const std::size_t rowsPerWrite = std::max<std::size_t>(StagedBytes / stride, 1);
    std::vector<std::uint8_t> staged(std::min(count, rowsPerWrite) * stride, 0);  // the padding stays zero
    for (std::size_t rowsDone = 0; rowsDone < count;) {
        const std::size_t rows = std::min(count - rowsDone, rowsPerWrite);
        for (std::size_t r = 0; r < rows; ++r)
            CopySmall(staged.data() + r * stride, buffer + (rowsDone + r) * rowBytes, rowBytes);
        if (!WriteFull(fd, staged.data(), rows * stride))
            return false;
        rowsDone += rows;
    }
    return true;
}

}  // namespace

std::ptrdiff_t ReadRows(int fd, std::uint8_t* buffer, std::size_t rowBytes, std::size_t padBytes, std::size_t count)
{
    const std::size_t stride = rowBytes + padBytes;
    if (stride == 0)
        return static_cast<std::ptrdiff_t>(count);
    if (padBytes == 0) {
        // Rows back to back in the file as in the buffer: one read for all.
        const ssize_t got = ReadFull(fd, buffer, rowBytes * count);
        return got < 0 ? -1 : static_cast<std::ptrdiff_t>(static_cast<std::size_t>(got) / rowBytes);
    }
    if (rowBytes < SmallRow)
        return ReadSmallRows(fd, buffer, rowBytes, padBytes, count);
    // Each call its own: readers on several threads must not share it.
    std::uint8_t skippedPadding[4];
    std::size_t rowsDone = 0;
    while (rowsDone < count) {
        const std::size_t rows = count - rowsDone < RowsPerCall ? count - rowsDone : RowsPerCall;
        iovec list[2 * RowsPerCall];
        int n = RowPieces(list, buffer + rowsDone * rowBytes, rowBytes, padBytes, rows, skippedPadding);
        iovec* pieces = list;
        std::size_t got = 0;
        while (n > 0) {
            const ssize_t part = readv(fd, pieces, n > 1024 ? 1024 : n);
            if (part < 0) {
                if (errno == EINTR)
                    continue;
                return -1;
            }
            if (part == 0)
                break;
            got += static_cast<std::size_t>(part);
            pieces = Advance(pieces, n, static_cast<std::size_t>(part));
        }
        // Rows whose bytes all came; a short final padding is no loss.
        const std::size_t whole = got / stride + (got % stride >= rowBytes ? 1 : 0);
        rowsDone += whole < rows ? whole : rows;
        if (got < rows * stride)
            break;
    }
    return static_cast<std::ptrdiff_t>(rowsDone);
}

bool WriteRows(int fd, const std::uint8_t* buffer, std::size_t rowBytes, std::size_t padBytes, std::size_t count)
{
    if (rowBytes + padBytes == 0)
        return true;
    if (padBytes == 0)
        return WriteFull(fd, buffer, rowBytes * count);
    if (rowBytes < SmallRow)
        return WriteSmallRows(fd, buffer, rowBytes, padBytes, count);
    for (std::size_t rowsDone = 0; rowsDone < count;) {
        const std::size_t rows = count - rowsDone < RowsPerCall ? count - rowsDone : RowsPerCall;
        iovec list[2 * RowsPerCall];
        int n = RowPieces(list, const_cast<std::uint8_t*>(buffer) + rowsDone * rowBytes, rowBytes, padBytes, rows,
                          const_cast<std::uint8_t*>(zeros));
        iovec* pieces = list;
        while (n > 0) {
            const ssize_t part = writev(fd, pieces, n);
            if (part < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            pieces = Advance(pieces, n, static_cast<std::size_t>(part));
        }
        rowsDone += rows;
    }
    return true;
}

}  // namespace files
