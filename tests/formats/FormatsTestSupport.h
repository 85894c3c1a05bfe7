// Pictures in every pixel kind, written through the format writers and read
// back through the readers, and sample metadata blocks made by hand.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/ImageReader.h"
#include "formats/ImageWriter.h"

namespace formats::test {

using Bytes = std::vector<std::uint8_t>;

// One page: its description and its rows as a reader delivers them.
struct Page {
    ImageInfo info;
    Bytes pixels;
};

// A page of the given kind whose samples run over the whole range (0 and
// the maximum included) in a pattern that differs from row to row and
// channel to channel. format sets ImageInfo::format (the writer looks at it
// to keep a TIFF's layout).
Page MakePage(std::uint32_t width, std::uint32_t height, int channels, ExtraSample extra, int bits,
              FileFormat format = FileFormat::Tiff, std::uint32_t seed = 1);

// Writes the pages through CreateImageWriter to a new file at path; the
// rows go in runs of rowsPerCall. Returns the error, empty on success.
FormatError WritePages(FileFormat format, const std::string& path, const std::vector<Page>& pages,
                       const WriteOptions& options = {}, std::uint32_t rowsPerCall = 5);

// Every page of a file read back through OpenImageReader, rows in runs of
// rowsPerCall; the error where reading stopped.
struct ReadBack {
    std::vector<Page> pages;
    int pageCount = 0;
    FormatError error;
};
ReadBack ReadPages(const std::string& path, const ReaderLimits& limits = {}, std::uint32_t rowsPerCall = 7);

// Sample blocks, each laid out by hand from its format's documentation.
Bytes SampleIcc(bool grey);        // a 432-byte ICC v2 display profile
Bytes SampleExif(bool bigEndian);  // TIFF-structured: a first directory pointing to an EXIF directory
Bytes SampleXmp();
Bytes SampleIptc();  // two IPTC-IIM records, 32 bytes

// The mean absolute difference of two runs of 8-bit samples of one size,
// for lossy round trips.
double MeanAbsoluteError(const Bytes& a, const Bytes& b);

Bytes ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const Bytes& bytes);

// The number of open file descriptors of the process.
int OpenDescriptorCount();

}  // namespace formats::test
