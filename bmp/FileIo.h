// Whole reads and writes on POSIX file descriptors, and the module's report
// lines on stderr.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

namespace bmp {

// Reads until size bytes have come, the file ends or an error occurs.
// Returns the bytes read, or -1 on an error.
ssize_t ReadFull(int fd, void* buffer, std::size_t size);

// Writes all size bytes; false on any error.
bool WriteFull(int fd, const void* buffer, std::size_t size);

// Writes a row and its padding in one call; false on any error.
bool WriteRow(int fd, const std::uint8_t* row, std::size_t rowBytes, std::size_t padBytes);

// One printf-style line on stderr.
[[gnu::format(printf, 1, 2)]] void Report(const char* format, ...);

}  // namespace bmp
