// Reading TIFF, PNG and JPEG files a few rows at a time: one interface over
// libtiff, libpng and libjpeg-turbo, so that memory grows with the width of
// an image, not with its height.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "formats/FormatError.h"
#include "formats/ImageInfo.h"

namespace formats {

// Bounds that keep a hostile file from taking time or memory. The defaults
// take any real scan; the fuzz target sets smaller ones.
struct ReaderLimits {
    std::uint32_t maxWidth = 1'000'000;
    std::uint32_t maxHeight = 1'000'000;
    std::uint64_t maxPixels = std::uint64_t{1} << 34;         // per page
    std::uint64_t maxBufferedBytes = std::uint64_t{1} << 30;  // whole-image buffers: interlaced PNG, progressive JPEG
    std::uint64_t maxBlockBytes = std::uint64_t{256} << 20;   // one strip, tile row, chunk or marker
    int maxPages = 10'000;
};

class ImageReader {
public:
    virtual ~ImageReader() = default;
    ImageReader(const ImageReader&) = delete;
    ImageReader& operator=(const ImageReader&) = delete;

    // The current page.
    const ImageInfo& Info() const { return info_; }

    // The page's rows not read yet.
    std::uint32_t RowsLeft() const { return info_.height - rowsRead_; }

    // Reads the next count rows of the page (at most RowsLeft()) into
    // buffer, top-down, each Info().RowBytes() long. False on an error,
    // which Error() describes; the reader is of no further use then.
    bool ReadRows(void* buffer, std::uint32_t count);

    // Passes over the next count rows (at most RowsLeft()) without handing
    // them over: a format that can go straight to a later row does not
    // fetch them; the others decode them and let them go. False on an error,
    // as ReadRows.
    bool SkipRows(std::uint32_t count);

    // Moves to the next page. False when there is none (Error() is empty)
    // or it cannot be read (Error() says why). The rows of the current page
    // need not all have been read.
    bool NextPage();

    // The pages of the file, known from the start (1 for PNG and JPEG).
    int PageCount() const { return pageCount_; }

    // The bytes that every page's rows take together, as delivered: what an
    // uncompressed copy of the whole file would need.
    std::uint64_t TotalRowBytes() const { return totalRowBytes_; }

    const FormatError& Error() const { return error_; }

protected:
    ImageReader() = default;

    // False, with Error() set, when the reader failed before or count
    // passes the page's end.
    bool CanTakeRows(std::uint32_t count);

    virtual bool DoReadRows(std::uint8_t* buffer, std::uint32_t count) = 0;
    // Whether the next DoReadRows may start at any later row, the rows
    // between never fetched.
    virtual bool ReadsAnyRowNext() const { return false; }
    virtual bool DoNextPage() { return false; }

    std::string name_;  // the path, for messages
    ImageInfo info_;
    std::uint32_t rowsRead_ = 0;
    int pageCount_ = 1;
    std::uint64_t totalRowBytes_ = 0;
    FormatError error_;
};

struct OpenedReader {
    std::unique_ptr<ImageReader> reader;  // null on an error
    FormatError error;
};

// Opens a TIFF, PNG or JPEG file, told by its content, at its first page.
// A BMP file, or anything else, is refused as NotThisFormat (BMP has a
// module of its own), a recognised kind that is not read as Unsupported.
OpenedReader OpenImageReader(const std::string& path, const ReaderLimits& limits = {});

}  // namespace formats
