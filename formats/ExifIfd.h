// EXIF blocks and TIFF files. A TIFF file keeps its EXIF (and GPS) tags in
// directories of their own that its main directory points to; other formats
// keep them as one TIFF-structured block. These functions move the
// directories between the two forms, values and all, unchanged.
#pragma once

#include <cstdint>
#include <vector>

namespace formats {

// The EXIF block of a TIFF file: a TIFF header in the file's byte order, a
// first directory holding only the pointers to the EXIF and GPS directories
// (0 when there is none), and those directories with every value. Empty
// when the directories cannot be read or pass maxBytes; pastEnd is set when
// a directory or value lies past the end of the file.
std::vector<std::uint8_t> ExifFromTiffFile(int fd, std::uint64_t fileSize, bool bigEndian, std::uint64_t exifOffset,
                                           std::uint64_t gpsOffset, std::uint64_t maxBytes, bool& pastEnd);

// Whether a block is TIFF-structured and big-endian ("MM").
bool ExifIsBigEndian(const std::vector<std::uint8_t>& exif);

// Which of the EXIF and GPS directories a block points to; neither when
// it is not a TIFF-structured block.
struct ExifDirectories {
    bool exif = false;
    bool gps = false;
};
ExifDirectories ExifDirectoriesOf(const std::vector<std::uint8_t>& exif);

// Appends the EXIF and GPS directories of block to a finished TIFF file
// (classic or BigTIFF, in the block's byte order) and points the given
// page's EXIF and GPS tags at them; the page's directory must hold those tags
// already (with any value). False when the block or the file is not as
// expected or a write fails.
bool AppendExifToTiffFile(int fd, bool bigTiff, int page, const std::vector<std::uint8_t>& exif);

}  // namespace formats
