// Writing TIFF, PNG and JPEG files a few rows at a time on a file that the
// caller has opened and will put in place: the output keeps the input's
// pixel kind, resolution and metadata as far as its format can hold them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "formats/FileFormat.h"
#include "formats/FormatError.h"
#include "formats/ImageInfo.h"

namespace formats {

enum class BigTiff {
    Auto,  // when the output may pass 4 GiB
    Never,
    Always,
};

struct WriteOptions {
    int jpegQuality = 95;   // 1..100, for JPEG files and JPEG-in-TIFF
    bool tiffJpeg = false;  // write a JPEG-compressed TIFF input as JPEG again (else Deflate)
    BigTiff bigTiff = BigTiff::Auto;
    std::uint64_t totalRowBytes = 0;  // every page's rows together (ImageReader::TotalRowBytes), for BigTiff::Auto
};

class ImageWriter {
public:
    virtual ~ImageWriter() = default;
    ImageWriter(const ImageWriter&) = delete;
    ImageWriter& operator=(const ImageWriter&) = delete;

    // Appends count rows of the current page, laid out as the page's
    // ImageInfo says (as the reader delivered them). The writer converts
    // what its format cannot hold (see WhatCannotBeKept). False on an error.
    virtual bool WriteRows(const void* rows, std::uint32_t count) = 0;

    // Ends the current page, which must have all its rows, and starts
    // another. TIFF only: other formats refuse.
    virtual bool StartPage(const ImageInfo& page) = 0;

    // Ends the last page and completes the file. The descriptor stays open.
    virtual bool Finish() = 0;

    const FormatError& Error() const { return error_; }

protected:
    ImageWriter() = default;
    FormatError error_;
};

struct CreatedWriter {
    std::unique_ptr<ImageWriter> writer;  // null on an error
    FormatError error;
};

// Starts writing a TIFF, PNG or JPEG file on fd, an empty file open for
// reading and writing that can seek, at offset 0. The caller keeps the
// descriptor and commits the file once Finish succeeded; name is what
// messages call the file. The first page is described by firstPage.
CreatedWriter CreateImageWriter(FileFormat format, int fd, const std::string& name, const ImageInfo& firstPage,
                                const WriteOptions& options = {});

// What writing these pages in this format loses, one phrase each ("the ICC
// profile", "the alpha channel", "16-bit depth (written as 8-bit)", "pages
// after the first", ...), for a warning. Empty when everything is kept.
std::vector<std::string> WhatCannotBeKept(FileFormat output, const ImageInfo& page, int pageCount = 1);

// Whether the output is encoded with loss (JPEG, or JPEG-in-TIFF when asked
// for), so that the caller can warn that re-encoding JPEG loses.
bool WritesLossily(FileFormat output, const ImageInfo& page, const WriteOptions& options = {});

}  // namespace formats
