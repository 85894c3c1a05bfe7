// Telling formats by their first bytes, and output formats by extension.
#include <gtest/gtest.h>

#include "formats/FileFormat.h"
#include "tests/formats/FormatsTestSupport.h"
#include "tests/support/TempDir.h"

namespace formats::test {
namespace {

// Turns text into bytes one for one. It takes a string_view so that zeros inside the text count: a
// sv literal carries its length, where a plain C string would end at the first zero. A char above
// 0x7F wraps to its byte, \x89 becoming 137.
Bytes B(std::string_view text)
{
    return Bytes(text.begin(), text.end());
}

TEST(Detection, SignaturesTellTheFormat)
{
    using namespace std::string_view_literals;
    // A recognised start may still have no format: GIF gives a kind and nullopt, while a near miss
    // gives nullopt and an empty kind. Some literals are split because a \x escape swallows every
    // hex digit after it: with \x10 directly before Exif, the E would be read as a third digit.
    const struct {
        Bytes start;
        std::optional<FileFormat> format;
        std::string_view kind;
    } cases[] = {
        {B("II*\0\x08\0\0\0"sv), FileFormat::Tiff, "TIFF"},
        {B("MM\0*\0\0\0\x08"sv), FileFormat::Tiff, "TIFF"},
        {B("II+\0\x08\0\0\0"sv), FileFormat::Tiff, "BigTIFF"},
        {B("MM\0+\0\x08\0\0"sv), FileFormat::Tiff, "BigTIFF"},
        {B("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR"sv), FileFormat::Png, "PNG"},
        {B("\xff\xd8\xff\xe0\0\x10JFIF"sv), FileFormat::Jpeg, "JPEG"},
        {B("\xff\xd8\xff\xe1\0\x10"
           "Exif"sv),
         FileFormat::Jpeg, "JPEG"},
        {B("BM\x36\0\0\0"sv), FileFormat::Bmp, "BMP"},
        {B("GIF89a"sv), std::nullopt, "GIF"},
        {B("GIF87a"sv), std::nullopt, "GIF"},
        {B("RIFF\x24\0\0\0WEBPVP8 "sv), std::nullopt, "WebP"},
        {B("\0\0\0\x0cjP  \r\n\x87\n"sv), std::nullopt, "JPEG 2000"},
        {B("\xff\x4f\xff\x51"sv), std::nullopt, "JPEG 2000"},
        {B("\0\0\0\x0cJXL \r\n\x87\n"sv), std::nullopt, "JPEG XL"},
        {B("\xff\x0a\xfa"sv), std::nullopt, "JPEG XL"},
        {B("\0\0\0\x18"
           "ftypheic"sv),
         std::nullopt, "HEIF"},
        {B("\0\0\0\x1c"
           "ftypavif"sv),
         std::nullopt, "AVIF"},
        {B("%PDF-1.7"sv), std::nullopt, "PDF"},
        {B("8BPS\0\1"sv), std::nullopt, "Photoshop (PSD)"},
        {B("P6\n640 480\n255\n"sv), std::nullopt, "PNM"},
        {B("P5 1 1 255 "sv), std::nullopt, "PNM"},
        // Near misses.
        {B("II*"sv), std::nullopt, ""},
        {B("\x89PNG\r\n"sv), std::nullopt, ""},
        {B("\xff\xd8"sv), std::nullopt, ""},
        {B("P9\n"sv), std::nullopt, ""},
        {B("B"sv), std::nullopt, ""},
        {B("plain text, not a picture"sv), std::nullopt, ""},
        {Bytes{}, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.start.begin(), c.start.end()));
        const Detection d = DetectFormat(c.start);
        EXPECT_EQ(d.format, c.format);
        // TIFF and BigTIFF share FileFormat::Tiff, so only the kind tells them apart.
        EXPECT_EQ(d.kind, c.kind);
    }
}

TEST(Detection, ContentDecidesNotTheName)
{
    TempDir dir;
    // The length 16 is spelled out since string_view would otherwise stop at the first zero, after
    // the 8 signature bytes; 8 + 4 length bytes + 4 of IHDR make 16.
    WriteFileBytes(dir / "scan.jpg", B(std::string_view("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16)));
    EXPECT_EQ(DetectFileFormat(dir / "scan.jpg").format, FileFormat::Png);
    // Neither a missing file nor, on the next line, a directory may throw: both come back with no
    // format, even when the name ends in .png.
    EXPECT_FALSE(DetectFileFormat(dir / "missing.png").format);
    EXPECT_FALSE(DetectFileFormat(dir.path().string()).format);
}

TEST(Detection, OutputFormatsByExtension)
{
    // Case is ignored and the extension is looked for in the file name alone: dir.tif/out has none
    // there, and out.tif. ends in an empty one.
    const struct {
        const char* path;
        std::optional<FileFormat> format;
    } cases[] = {
        {"out.tif", FileFormat::Tiff},  {"out.TIFF", FileFormat::Tiff}, {"a.b/out.Tif", FileFormat::Tiff},
        {"out.png", FileFormat::Png},   {"OUT.PNG", FileFormat::Png},   {"out.jpg", FileFormat::Jpeg},
        {"out.JPEG", FileFormat::Jpeg}, {"out.bmp", FileFormat::Bmp},   {"out.BMP", FileFormat::Bmp},
        {"out", std::nullopt},          {"out.gif", std::nullopt},      {"dir.tif/out", std::nullopt},
        {".tif", FileFormat::Tiff},     {"out.tif.", std::nullopt},     {"out.jp2", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatFromExtension(c.path), c.format) << c.path;
    EXPECT_EQ(DefaultExtension(FileFormat::Tiff), ".tif");
    EXPECT_EQ(DefaultExtension(FileFormat::Png), ".png");
    EXPECT_EQ(DefaultExtension(FileFormat::Jpeg), ".jpg");
    EXPECT_EQ(DefaultExtension(FileFormat::Bmp), ".bmp");
}

}  // namespace
}  // namespace formats::test
