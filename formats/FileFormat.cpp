// Format detection by signature, and output formats by extension.
#include "formats/FileFormat.h"

#include <algorithm>
#include <cstring>

#include "formats/InputFile.h"

namespace formats {

namespace {

// Formats are told from leading bytes or from a name's extension. DetectFileFormat reads at most
// DetectionBytes from the start of a file and passes what it got to DetectFormat, which tries
// signatures in turn and returns at the first match. A kind with no FileFormat value is still
// named, so a caller can tell a recognised file from an unknown one. The kind views point at
// string literals and so stay valid after the bytes are gone.
bool StartsWith(std::span<const std::uint8_t> bytes, std::string_view magic, std::size_t at = 0)
{
    // The length test must come first: it keeps memcmp inside the span and makes short input a
    // plain mismatch.
    return bytes.size() >= at + magic.size() && std::memcmp(bytes.data() + at, magic.data(), magic.size()) == 0;
}

// ISO base media files (HEIF, AVIF, ...) name their brand in an ftyp box.
std::string_view IsoBrandKind(std::span<const std::uint8_t> bytes)
{
    // The brand follows a four-byte box size and "ftyp", filling bytes 8 to 11, hence the minimum
    // of 12.
    if (!StartsWith(bytes, "ftyp", 4) || bytes.size() < 12)
        return {};
    const std::string_view brand(reinterpret_cast<const char*>(bytes.data()) + 8, 4);
    for (std::string_view heif : {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1"})
        if (brand == heif)
            return "HEIF";
    if (brand == "avif" || brand == "avis")
        return "AVIF";
    if (brand == "jp2 " || brand == "jpx ")
        return "JPEG 2000";
    if (brand == "crx ")
        return "Canon raw";
    // An unlisted brand yields an empty view, and DetectFormat goes on to its remaining
    // signatures.
    return {};
}

}  // namespace

Detection DetectFormat(std::span<const std::uint8_t> b)
{
    using namespace std::string_view_literals;
    // The sv suffix keeps the embedded zero bytes in the length. As a plain C string, "MM\0*"
    // would shrink to "MM" and match far too much.
    if (StartsWith(b, "II*\0"sv) || StartsWith(b, "MM\0*"sv))
        return {FileFormat::Tiff, "TIFF"};
    if (StartsWith(b, "II+\0"sv) || StartsWith(b, "MM\0+"sv))
        return {FileFormat::Tiff, "BigTIFF"};
    if (StartsWith(b, "\x89PNG\r\n\x1a\n"sv))
        return {FileFormat::Png, "PNG"};
    if (StartsWith(b, "\xff\xd8\xff"sv))
        return {FileFormat::Jpeg, "JPEG"};
    if (StartsWith(b, "BM"sv))
        return {FileFormat::Bmp, "BMP"};

    if (StartsWith(b, "GIF87a"sv) || StartsWith(b, "GIF89a"sv))
        return {std::nullopt, "GIF"};
    if (StartsWith(b, "RIFF"sv) && StartsWith(b, "WEBP"sv, 8))
        return {std::nullopt, "WebP"};
    if (StartsWith(b, "\0\0\0\x0cjP  \r\n\x87\n"sv) || StartsWith(b, "\xff\x4f\xff\x51"sv))
        return {std::nullopt, "JPEG 2000"};
    if (StartsWith(b, "\0\0\0\x0cJXL \r\n\x87\n"sv) || StartsWith(b, "\xff\x0a"sv))
        return {std::nullopt, "JPEG XL"};
    if (const auto iso = IsoBrandKind(b); !iso.empty())
        return {std::nullopt, iso};
    if (StartsWith(b, "%PDF-"sv))
        return {std::nullopt, "PDF"};
    if (StartsWith(b, "%!PS"sv))
        return {std::nullopt, "PostScript"};
    if (StartsWith(b, "8BPS"sv))
        return {std::nullopt, "Photoshop (PSD)"};
    if (StartsWith(b, "\x76\x2f\x31\x01"sv))
        return {std::nullopt, "OpenEXR"};
    // Four such common bytes are weak evidence, so the image count in bytes 4 and 5 must also be
    // nonzero. The sum is taken as int: 255 + 1 gives 256 and does not wrap to 0.
    if (StartsWith(b, "\0\0\1\0"sv) && b.size() >= 6 && b[4] + b[5] > 0)
        return {std::nullopt, "Windows icon"};
    if (StartsWith(b, "gimp xcf"sv))
        return {std::nullopt, "GIMP XCF"};
    if (StartsWith(b, "qoif"sv))
        return {std::nullopt, "QOI"};
    // PNM: "P1".."P7" and white space.
    if (b.size() >= 3 && b[0] == 'P' && b[1] >= '1' && b[1] <= '7' &&
        (b[2] == ' ' || b[2] == '\n' || b[2] == '\r' || b[2] == '\t'))
        return {std::nullopt, "PNM"};
    return {};
}

Detection DetectFileFormat(const std::string& path)
{
    InputFile file;
    if (!file.Open(path))
        return {};
    std::uint8_t bytes[DetectionBytes];
    const auto got = file.ReadAt(0, bytes, sizeof bytes);
    if (got < 0)
        return {};
    // Only the bytes read are passed on; the rest of the array is uninitialised after a short
    // read.
    return DetectFormat(std::span<const std::uint8_t>(bytes, static_cast<std::size_t>(got)));
}

std::optional<FileFormat> FormatFromExtension(std::string_view path)
{
    const auto slash = path.find_last_of('/');
    // Directories are cut off first so that their dots don't count: "scans.v2/page" leaves "page",
    // which has no extension.
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const auto dot = name.find_last_of('.');
    if (dot == std::string_view::npos)
        return std::nullopt;
    std::string ext(name.substr(dot + 1));
    // Folds ASCII letters only, whatever the locale: 'T' (84) becomes 't' (116).
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
    if (ext == "tif" || ext == "tiff")
        return FileFormat::Tiff;
    if (ext == "png")
        return FileFormat::Png;
    if (ext == "jpg" || ext == "jpeg")
        return FileFormat::Jpeg;
    if (ext == "bmp")
        return FileFormat::Bmp;
    return std::nullopt;
}

std::string_view DefaultExtension(FileFormat format)
{
    switch (format) {
    case FileFormat::Bmp: return ".bmp";
    case FileFormat::Tiff: return ".tif";
    case FileFormat::Png: return ".png";
    case FileFormat::Jpeg: return ".jpg";
    }
    return {};
}

std::string_view FormatName(FileFormat format)
{
    switch (format) {
    case FileFormat::Bmp: return "BMP";
    case FileFormat::Tiff: return "TIFF";
    case FileFormat::Png: return "PNG";
    case FileFormat::Jpeg: return "JPEG";
    }
    return {};
}

}  // namespace formats
