// Whole reads and writes on POSIX file descriptors, and rows of an image
// read or written a strip at a time with the padding each row has in a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

namespace files {

// Reads until size bytes have come, the file ends or an error occurs.
// Returns the bytes read, or -1 on an error.
ssize_t ReadFull(int fd, void* buffer, std::size_t size);

// Writes all size bytes; false on any error.
bool WriteFull(int fd, const void* buffer, std::size_t size);

// Reads count rows of rowBytes each, every one followed in the file by
// padBytes that are skipped, into buffer back to back: a strip at a time, few
// calls. Returns the rows read in full, -1 on an error; a row cut short by
// the end of the file is not counted, a missing padding after the last row
// does not matter.
std::ptrdiff_t ReadRows(int fd, std::uint8_t* buffer, std::size_t rowBytes, std::size_t padBytes, std::size_t count);

// Writes count rows of rowBytes each from buffer, each followed by padBytes
// zeros, in as few calls as the system allows; false on any error.
bool WriteRows(int fd, const std::uint8_t* buffer, std::size_t rowBytes, std::size_t padBytes, std::size_t count);

}  // namespace files
