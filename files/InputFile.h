// Opening an input file for reading, and telling which file it is.
#pragma once

#include <cstdint>
#include <string>

#include "files/UniqueFd.h"

namespace files {

// Opens path for reading if it names a regular file (through links too).
// Anything else is refused before it is opened: reading a FIFO or a device
// could block or never end, and opening a device can already act on it. On
// failure nothing is open and errno says why (EISDIR for a folder, ENODEV
// for any other node that is not a regular file).
UniqueFd OpenRegularFile(const std::string& path);

// Whether path, through whatever name or link, is the file open as fd.
bool IsSameFile(int fd, const std::string& path);

// The size of the file open as fd; -1 when it cannot be told.
std::int64_t FileSize(int fd);

}  // namespace files
