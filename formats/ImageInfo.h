// The description of one page of an image, whatever its file format: its
// size and pixel kind as the readers deliver rows, its resolution and
// metadata, and what a writer needs to write it again as the input was.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/FileFormat.h"

namespace formats {

// The last sample of a pixel when it is not a colour: alpha or something else.
enum class ExtraSample {
    None,
    AssociatedAlpha,    // premultiplied (TIFF ExtraSamples 1)
    UnassociatedAlpha,  // straight alpha (TIFF ExtraSamples 2, PNG, ...)
    Unspecified,        // an extra sample of unknown meaning (TIFF ExtraSamples 0)
};

enum class ResolutionUnit {
    None,        // only the aspect ratio is known
    Inch,        // pixels per inch
    Centimetre,  // pixels per centimetre
};

struct Resolution {
    double x = 0;  // pixels per unit; 0 when the file gives none
    double y = 0;
    ResolutionUnit unit = ResolutionUnit::None;

    bool Known() const { return x > 0 && y > 0; }
    bool operator==(const Resolution&) const = default;
};

// Metadata blocks carried from input to output unchanged, as bytes.
struct Metadata {
    std::vector<std::uint8_t> icc;        // an ICC profile
    std::vector<std::uint8_t> exif;       // a TIFF-structured EXIF block ("II*\0..." or "MM\0*..."), no "Exif\0\0"
    std::vector<std::uint8_t> xmp;        // an XMP packet
    std::vector<std::uint8_t> iptc;       // IPTC-IIM records
    std::vector<std::uint8_t> photoshop;  // Photoshop image resources (JPEG APP13, TIFF tag 34377)

    bool Empty() const { return icc.empty() && exif.empty() && xmp.empty() && iptc.empty() && photoshop.empty(); }
    bool operator==(const Metadata&) const = default;
};

// A TIFF ASCII tag copied from TIFF to TIFF (ImageDescription, Artist, ...).
struct TiffText {
    std::uint32_t tag = 0;
    std::string value;
    bool operator==(const TiffText&) const = default;
};

// How a TIFF page was stored, so that the output is stored the same way.
struct TiffLayout {
    std::uint16_t compression = 1;   // libtiff's COMPRESSION_* code as read
    std::uint16_t predictor = 1;     // 1 none, 2 horizontal differencing
    std::uint16_t planar = 1;        // 1 contiguous, 2 separate planes (written contiguous)
    std::uint16_t photometric = 1;   // as read (0 white is zero, 3 palette, 6 YCbCr, ...)
    std::uint16_t orientation = 1;   // the Orientation tag, kept as it is, never applied
    std::uint32_t rowsPerStrip = 0;  // 0 for a tiled page
    std::uint32_t tileWidth = 0;     // 0 for a page in strips
    std::uint32_t tileHeight = 0;
    std::vector<TiffText> texts;
    bool operator==(const TiffLayout&) const = default;
};

// A PNG chunk copied unchanged: gAMA, cHRM, sRGB and unknown safe-to-copy chunks.
struct PngChunk {
    std::array<char, 4> type{};
    std::vector<std::uint8_t> data;
    bool operator==(const PngChunk&) const = default;
};

// A PNG text chunk (tEXt, zTXt or iTXt), XMP excepted: that goes in Metadata::xmp.
struct PngText {
    std::string key;
    std::string text;  // UTF-8 for iTXt, Latin-1 otherwise
    std::string language;
    std::string translatedKey;
    int compression = -1;  // libpng's PNG_TEXT_COMPRESSION_* / PNG_ITXT_COMPRESSION_*
    bool operator==(const PngText&) const = default;
};

struct PngLayout {
    std::vector<PngChunk> chunks;
    std::vector<PngText> texts;
    bool interlaced = false;
    bool operator==(const PngLayout&) const = default;
};

struct JpegLayout {
    bool progressive = false;
    bool jfif = false;  // had a JFIF marker (its density is in the resolution)
    bool operator==(const JpegLayout&) const = default;
};

// One page. Rows are delivered top-down, samples interleaved in the order
// grey(,extra) or R,G,B(,extra), 8-bit samples as bytes and 16-bit samples
// as native-endian std::uint16_t, rows back to back without padding.
struct ImageInfo {
    FileFormat format = FileFormat::Tiff;  // the file it came from
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int channels = 3;  // 1 grey, 2 grey + extra, 3 RGB, 4 RGB + extra
    ExtraSample extra = ExtraSample::None;
    int bitsPerSample = 8;  // 8 or 16

    // How the file stored the pixels before the reader converted them.
    int sourceBitsPerSample = 8;  // 1, 2, 4, 8 or 16
    bool fromPalette = false;     // palette indices expanded to RGB(A)

    Resolution resolution;
    Metadata metadata;
    TiffLayout tiff;
    PngLayout png;
    JpegLayout jpeg;

    int ColourChannels() const { return extra == ExtraSample::None ? channels : channels - 1; }
    bool HasAlpha() const { return extra == ExtraSample::AssociatedAlpha || extra == ExtraSample::UnassociatedAlpha; }
    std::size_t BytesPerSample() const { return bitsPerSample > 8 ? 2 : 1; }
    std::size_t BytesPerPixel() const { return static_cast<std::size_t>(channels) * BytesPerSample(); }
    std::size_t RowBytes() const { return width * BytesPerPixel(); }
};

}  // namespace formats
