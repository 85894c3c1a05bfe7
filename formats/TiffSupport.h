// What the TIFF reader and writer share: libtiff handles that report their
// messages to the object that opened them, never to stderr.
#pragma once

#include <string>
#include <tiffio.h>

namespace formats {

// libtiff's last error message for one handle, and whether any came.
struct TiffMessages {
    std::string name;  // the file's name, which libtiff puts ahead of many messages
    std::string error;
    std::string warning;
};

// Opens fd with libtiff (mode as for TIFFFdOpen), its errors and warnings
// going to messages; allocations of one block are held to maxBlockBytes.
// libtiff closes fd with the handle, also when the open fails.
TIFF* OpenTiffHandle(int fd, const std::string& name, const char* mode, TiffMessages& messages,
                     std::uint64_t maxBlockBytes);

// libtiff's name for a compression scheme ("LZW", "JPEG", ...).
std::string CompressionName(std::uint16_t compression);

}  // namespace formats
