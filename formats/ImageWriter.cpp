// Choosing the writer for an output format, and what an output format
// cannot keep of its input.
#include "formats/ImageWriter.h"

#include "formats/PerFormat.h"

namespace formats {

// Picks the writer for an output format and works out beforehand what that output will lose.
// CreateImageWriter checks the first page's size and pixel kind before passing the descriptor to a
// format's own writer. WhatCannotBeKept and WritesLossily touch no file: they judge from the page
// description, the output format and, for the latter, the options.
CreatedWriter CreateImageWriter(FileFormat format, int fd, const std::string& name, const ImageInfo& firstPage,
                                const WriteOptions& options)
{
    // Checked once here for every format, before any writer is created.
    if (firstPage.width == 0 || firstPage.height == 0 || firstPage.channels < 1 || firstPage.channels > 4 ||
        (firstPage.bitsPerSample != 8 && firstPage.bitsPerSample != 16))
        return {nullptr, MakeError(FormatErrorKind::Unsupported, name, "no pixels, or a pixel kind not written")};
    switch (format) {
    case FileFormat::Tiff: return CreateTiffWriter(fd, name, firstPage, options);
    case FileFormat::Png: return CreatePngWriter(fd, name, firstPage, options);
    case FileFormat::Jpeg: return CreateJpegWriter(fd, name, firstPage, options);
    case FileFormat::Bmp: break;
    }
    return {nullptr, MakeError(FormatErrorKind::Unsupported, name, "BMP files are written by the BMP module")};
}

std::vector<std::string> WhatCannotBeKept(FileFormat output, const ImageInfo& page, int pageCount)
{
    std::vector<std::string> lost;
    const Metadata& meta = page.metadata;
    const bool tiff = output == FileFormat::Tiff;
    const bool png = output == FileFormat::Png;
    const bool jpeg = output == FileFormat::Jpeg;
    const bool bmp = output == FileFormat::Bmp;
    // JPEG markers hold at most 65,533 bytes (ICC profiles are split).
    const auto tooBigForMarker = [&](std::size_t bytes, std::size_t header) { return jpeg && bytes + header > 65533; };

    if (page.extra != ExtraSample::None && (jpeg || bmp))
        lost.push_back(page.HasAlpha() ? "the alpha channel" : "the extra channel");
    // PNG is absent from the test above, so the same phrase cannot be added twice.
    if (page.extra == ExtraSample::Unspecified && png)
        lost.push_back("the extra channel");
    if (page.bitsPerSample == 16 && (jpeg || bmp))
        lost.push_back("16-bit depth (written as 8-bit)");
    if (pageCount > 1 && !tiff)
        lost.push_back("pages after the first");
    if (page.resolution.Known() && bmp)
        lost.push_back("the resolution");
    if (!meta.icc.empty() && bmp)
        lost.push_back("the ICC profile");
    // The 6 bytes are the "Exif\0\0" prefix that shares the marker: a block of 65,527 bytes still
    // fits in a JPEG, one of 65,528 is reported lost.
    if (!meta.exif.empty() && (bmp || tooBigForMarker(meta.exif.size(), 6)))
        lost.push_back("the EXIF data");
    // Applies to TIFF output only, so it never joins the phrase above, which needs BMP or JPEG.
    if (!meta.exif.empty() && tiff && page.format != FileFormat::Tiff)
        lost.push_back("the EXIF data's main-image tags and thumbnail (its EXIF and GPS tags are kept)");
    // With 29 header bytes, the largest XMP packet that fits is 65,504 bytes.
    if (!meta.xmp.empty() && (bmp || tooBigForMarker(meta.xmp.size(), 29)))
        lost.push_back("the XMP data");
    if ((!meta.iptc.empty() || !meta.photoshop.empty()) && (bmp || png))
        lost.push_back("the IPTC data and Photoshop resources");
    else if (!meta.photoshop.empty() && tooBigForMarker(meta.photoshop.size(), 14))
        lost.push_back("the IPTC data and Photoshop resources");
    // The PNG and TIFF details are looked at only when the page came from that format and the
    // output is another.
    if (page.format == FileFormat::Png && !png) {
        if (!page.png.texts.empty())
            lost.push_back("the PNG text chunks");
        if (!page.png.chunks.empty())
            lost.push_back("the PNG gamma, colour and private chunks");
    }
    if (page.format == FileFormat::Tiff && !tiff) {
        if (!page.tiff.texts.empty())
            lost.push_back("the TIFF text tags (description, artist, copyright, ...)");
        // 1 is the default orientation, so dropping it changes nothing for a viewer.
        if (page.tiff.orientation != 1)
            lost.push_back("the TIFF Orientation tag");
    }
    return lost;
}

}  // namespace formats

namespace formats {

bool WritesLossily(FileFormat output, const ImageInfo& page, const WriteOptions& options)
{
    // JPEG output is lossy whatever the options. TIFF output is so only when JPEG was asked for
    // and the input page is itself a TIFF with libtiff's JPEG compression (7), 8-bit samples and
    // no extra channel; a 16-bit page, for example, gives false.
    return output == FileFormat::Jpeg ||
           (output == FileFormat::Tiff && options.tiffJpeg && page.format == FileFormat::Tiff &&
            page.tiff.compression == 7 && page.bitsPerSample == 8 && page.extra == ExtraSample::None);
}

}  // namespace formats
