// Truncated, corrupt, unsupported and oversized files of each format: each
// refused with its kind of error and a message naming the file, nothing
// left open, and a failed write reported.
#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include "tests/formats/FormatsTestSupport.h"
#include "tests/support/TempDir.h"

namespace formats::test {
namespace {

// Most tests here run once per entry of this list, so a format added to it must be one that
// ValidFile can write, with a name and a default extension, and it must meet the same expectations
// on truncation, limits and failed writes.
constexpr FileFormat Formats[] = {FileFormat::Tiff, FileFormat::Png, FileFormat::Jpeg};

// What opening and reading a whole file comes to: the first error, if any.
FormatError ReadWhole(const std::string& path, const ReaderLimits& limits = {})
{
    // Only the error is kept; an error that tests false means the whole file was read.
    return ReadPages(path, limits).error;
}

// The limit tests count on the 40 x 30 size, and the spoiling cases on the byte layout this page
// gives. The name depends on the format alone, so a second call with the same directory and format
// writes the same path again.
std::string ValidFile(const TempDir& dir, FileFormat format)
{
    Page page = MakePage(40, 30, 3, ExtraSample::None, 8);
    page.info.metadata.icc = SampleIcc(false);
    page.info.metadata.exif = SampleExif(false);
    const std::string path = dir / ("valid" + std::string(DefaultExtension(format)));
    EXPECT_FALSE(WritePages(format, path, {page}));
    return path;
}

// The step grows with the length (8, 10, 12, 14, 16, 19, ...), which cuts densely through the
// headers and sparsely through the pixel data, so the number of reads grows only with the
// logarithm of the file size.
TEST(BadFiles, EveryTruncationIsRefusedAsTruncated)
{
    TempDir dir;
    for (FileFormat format : Formats) {
        const Bytes whole = ReadFileBytes(ValidFile(dir, format));
        // From just past the signature to one byte short of the end.
        for (std::size_t length = 8; length < whole.size(); length += 1 + length / 8) {
            SCOPED_TRACE(std::string(FormatName(format)) + " cut to " + std::to_string(length));
            const std::string path = dir / "cut";
            WriteFileBytes(path, Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length)));
            // Counted after the cut file is written, so a difference later can only come from the
            // read.
            const int descriptors = OpenDescriptorCount();
            const FormatError error = ReadWhole(path);
            EXPECT_EQ(error.kind, FormatErrorKind::Truncated) << error.message;
            // rfind with position 0 can match only at the start, which makes this a "begins with"
            // test.
            EXPECT_EQ(error.message.rfind(path + ": ", 0), 0u) << error.message;
            EXPECT_EQ(OpenDescriptorCount(), descriptors);
        }
    }
}

// These inputs have 0 to 3 bytes, below the 8 at which the truncation test starts. Even the two
// opening bytes of a JPEG are too few to count as a cut JPEG.
TEST(BadFiles, TooShortToTellIsNotAnImage)
{
    TempDir dir;
    for (const Bytes& bytes : {Bytes{}, Bytes{'I', 'I'}, Bytes{0x89, 'P', 'N'}, Bytes{0xFF, 0xD8}}) {
        WriteFileBytes(dir / "short", bytes);
        EXPECT_EQ(ReadWhole(dir / "short").kind, FormatErrorKind::NotThisFormat);
    }
}

// Bytes changed in a valid file, each where a check of the format sees it.
TEST(BadFiles, CorruptDataIsRefusedAsCorrupt)
{
    TempDir dir;
    const struct {
        FileFormat format;
        const char* what;
        std::function<void(Bytes&)> spoil;
        // A case that gives no kind expects Corrupt; the directory offset case overrides it.
        FormatErrorKind kind = FormatErrorKind::Corrupt;
    } cases[] = {
        {FileFormat::Png, "IHDR CRC", [](Bytes& b) { b[29] ^= 0xFF; }},
        {FileFormat::Png, "IDAT data",
         [](Bytes& b) {
             // The search finds the chunk's type letters, so 100 bytes on is index 96 of the
             // chunk's data, after the 4 letters.
             const auto idat = std::search(b.begin(), b.end(), std::begin("IDAT"), std::end("IDAT") - 1);
             *(idat + 100) ^= 0x55;
         }},
        {FileFormat::Png, "bit depth 3", [](Bytes& b) { b[24] = 3; }},
        {FileFormat::Tiff, "first directory past the end",
         [](Bytes& b) {
             // Bytes 4 to 7 of a TIFF header hold the offset of the first directory. Little-endian
             // they now read 0x7FEEEEEE, about 2.1 billion, far past the end, which counts as
             // missing data and not as bad data.
             b[4] = b[5] = b[6] = 0xEE;
             b[7] = 0x7F;
         },
         FormatErrorKind::Truncated},
        {FileFormat::Tiff, "width 0",
         [](Bytes& b) {
             // The first directory's ImageWidth entry (tag 256, little-endian).
             const std::uint32_t dir = b[4] | b[5] << 8 | b[6] << 16 | b[7] << 24;
             // The directory starts with a 2-byte entry count, and an entry's value follows 8
             // bytes of tag, type and count. Clearing the low two bytes is enough for a width of
             // 40. Entries are sorted by tag, so this holds only while the writer stores no tag
             // below 256.
             b[dir + 2 + 8] = b[dir + 2 + 9] = 0;
         }},
        {FileFormat::Jpeg, "Huffman table",
         [](Bytes& b) {
             for (std::size_t i = 2; i + 1 < b.size(); ++i)
                 if (b[i] == 0xFF && b[i + 1] == 0xC4) {  // DHT: every code count 255
                     // Marker, length and table id take 5 bytes, then come the 16 counts. They now
                     // add up to 16 * 255 = 4080 codes, where a table can hold at most 256.
                     std::memset(&b[i + 5], 0xFF, 16);
                     return;
                 }
         }},
        {FileFormat::Jpeg, "no frame",
         [](Bytes& b) {
             // Matches a baseline frame only; a progressive file carries 0xC2 and would pass
             // through unchanged.
             for (std::size_t i = 2; i + 1 < b.size(); ++i)
                 if (b[i] == 0xFF && b[i + 1] == 0xC0) {  // SOF0 renamed to an undefined marker
                     b[i + 1] = 0xC8;
                     return;
                 }
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(FormatName(c.format)) + ": " + c.what);
        Bytes bytes = ReadFileBytes(ValidFile(dir, c.format));
        c.spoil(bytes);
        WriteFileBytes(dir / "bad", bytes);
        const FormatError error = ReadWhole(dir / "bad");
        EXPECT_EQ(error.kind, c.kind) << error.message;
        // The joined text is the file's path followed by a colon and a space, the prefix a message
        // must have.
        EXPECT_EQ(error.message.rfind(dir / "bad: ", 0), 0u) << error.message;
    }
}

// Made with libtiff directly: 4 pixels of 4 samples give the 16-byte row.
void WriteCmykTiff(const std::string& path)
{
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 4);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 2);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 4);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_SEPARATED);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    std::uint8_t row[16] = {};
    TIFFWriteScanline(tif, row, 0, 0);
    TIFFWriteScanline(tif, row, 1, 0);
    TIFFClose(tif);
}

void WriteCmykJpeg(const std::string& path)
{
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr error{};
    // libjpeg reports through err even while the compressor is being created, so it must be set
    // first.
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    FILE* file = std::fopen(path.c_str(), "wb");
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = 8;
    cinfo.image_height = 8;
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_CMYK;
    // The defaults are derived from in_color_space, so that has to be set before this call.
    jpeg_set_defaults(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::uint8_t row[32] = {};
    for (int y = 0; y < 8; ++y) {
        JSAMPROW r = row;
        jpeg_write_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // libjpeg does not close the stream it was given, and finishing still writes to it, so the
    // close comes last.
    std::fclose(file);
}

TEST(BadFiles, UnsupportedKindsAreNamed)
{
    TempDir dir;
    WriteCmykTiff(dir / "cmyk.tif");
    WriteCmykJpeg(dir / "cmyk.jpg");
    WriteFileBytes(dir / "anim.gif", Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0});
    WriteFileBytes(dir / "pic.webp", Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', ' '});
    const struct {
        const char* name;
        FormatErrorKind kind;
        const char* says;
    } cases[] = {
        {"cmyk.tif", FormatErrorKind::Unsupported, "CMYK"},
        {"cmyk.jpg", FormatErrorKind::Unsupported, "CMYK"},
        {"anim.gif", FormatErrorKind::Unsupported, "GIF"},
        {"pic.webp", FormatErrorKind::Unsupported, "WebP"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FormatError error = ReadWhole(dir / c.name);
        EXPECT_EQ(error.kind, c.kind);
        EXPECT_NE(error.message.find(c.says), std::string::npos) << error.message;
        EXPECT_EQ(error.message.rfind(dir / c.name, 0), 0u) << error.message;
    }
}

TEST(BadFiles, LimitsRefuseLargeImagesBeforeReading)
{
    TempDir dir;
    for (FileFormat format : Formats) {
        SCOPED_TRACE(FormatName(format));
        const std::string path = ValidFile(dir, format);
        ReaderLimits narrow;
        narrow.maxWidth = 39;
        EXPECT_EQ(ReadWhole(path, narrow).kind, FormatErrorKind::TooLarge);
        ReaderLimits few;
        // One below the page's 1200 pixels, while the width limit keeps its default.
        few.maxPixels = 40 * 30 - 1;
        EXPECT_EQ(ReadWhole(path, few).kind, FormatErrorKind::TooLarge);
        // The same file passes with default limits, so the two refusals above come from the limits
        // alone.
        EXPECT_FALSE(ReadWhole(path));
    }
    // An interlaced PNG is buffered whole, within its own bound.
    const std::string interlaced = std::string(TESSARO_TEST_DATA) + "/png/pngsuite/ibasn6a16.png";
    ReaderLimits buffered;
    // 32 x 32 pixels of four 16-bit samples need 8192 bytes: a bound of 8191 refuses the image and
    // 8192 accepts it, so the bound is inclusive.
    buffered.maxBufferedBytes = 32 * 32 * 8 - 1;
    EXPECT_EQ(ReadWhole(interlaced, buffered).kind, FormatErrorKind::TooLarge);
    buffered.maxBufferedBytes = 32 * 32 * 8;
    EXPECT_FALSE(ReadWhole(interlaced, buffered));
}

TEST(BadFiles, APngDeclaringMorePixelsThanItsDataCouldHoldIsTruncated)
{
    TempDir dir;
    Bytes bytes = ReadFileBytes(ValidFile(dir, FileFormat::Png));
    // IHDR: 60000 x 60000, its CRC made to match again.
    const Bytes size = {0, 0, 0xEA, 0x60, 0, 0, 0xEA, 0x60};
    // Width and height are the first 8 bytes of the IHDR data, after signature, length and type.
    // 60000 x 60000 is 3.6 billion pixels, more than a signed 32-bit count can hold.
    std::copy(size.begin(), size.end(), bytes.begin() + 16);
    // A PNG chunk's CRC covers type and data but not the length: bytes 12 to 28. With the old CRC
    // left in place the file would be refused as Corrupt, as in the IHDR CRC case, before its size
    // mattered.
    std::uint32_t crc = 0xFFFFFFFF;
    for (std::size_t i = 12; i < 29; ++i) {
        crc ^= bytes[i];
        // The subtraction gives all ones when the low bit is set and 0 otherwise, so the
        // polynomial is applied without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    crc ^= 0xFFFFFFFF;
    for (int i = 0; i < 4; ++i)
        bytes[29 + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
    WriteFileBytes(dir / "huge.png", bytes);
    const FormatError error = ReadWhole(dir / "huge.png");
    EXPECT_EQ(error.kind, FormatErrorKind::Truncated) << error.message;
}

TEST(BadFiles, OnlyRegularFilesAreOpened)
{
    TempDir dir;
    // A plain blocking open of a FIFO waits for a writer, so a reader that lacked the regular-file
    // check would hang here and not fail.
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {dir.path().string(), fifo, dir / "missing.tif"}) {
        SCOPED_TRACE(path);
        const FormatError error = ReadWhole(path);
        EXPECT_EQ(error.kind, FormatErrorKind::CannotOpen);
        EXPECT_EQ(error.message.rfind(path, 0), 0u);
    }
}

TEST(BadFiles, AWriteThatFailsIsReported)
{
    for (FileFormat format : Formats) {
        SCOPED_TRACE(FormatName(format));
        // On Linux each write to /dev/full fails with "no space left on device".
        const int fd = open("/dev/full", O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        const Page page = MakePage(300, 300, 3, ExtraSample::None, 8);
        auto created = CreateImageWriter(format, fd, "full.out", page.info);
        // Buffering decides where the failure shows: on creation, while writing rows or only in
        // Finish. Any of them is accepted, and the error is taken from the writer if there is one,
        // else from the creation result.
        bool ok = created.writer != nullptr;
        if (ok)
            ok = created.writer->WriteRows(page.pixels.data(), 300) && created.writer->Finish();
        EXPECT_FALSE(ok);
        const FormatError& error = created.writer ? created.writer->Error() : created.error;
        EXPECT_EQ(error.message.rfind("full.out: ", 0), 0u) << error.message;
        close(fd);
    }
}

TEST(BadFiles, WritersTakeTheRowsOfOnePageOnly)
{
    TempDir dir;
    for (FileFormat format : Formats) {
        SCOPED_TRACE(FormatName(format));
        const Page page = MakePage(4, 4, 3, ExtraSample::None, 8);
        const int fd = open((dir / "rows").c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        auto created = CreateImageWriter(format, fd, "rows", page.info);
        ASSERT_TRUE(created.writer);
        // The buffer holds 4 rows, so the count has to be refused before the fifth is read.
        EXPECT_FALSE(created.writer->WriteRows(page.pixels.data(), 5));
        close(fd);
        // A new writer on an emptied file, so that the refused call above has no part in the
        // result.
        const int fd2 = open((dir / "rows").c_str(), O_RDWR | O_TRUNC | O_CLOEXEC);
        auto again = CreateImageWriter(format, fd2, "rows", page.info);
        ASSERT_TRUE(again.writer->WriteRows(page.pixels.data(), 3));
        EXPECT_FALSE(again.writer->Finish());  // a row short
        // After the failed Finish the writer must not begin another page, whatever the format.
        EXPECT_EQ(again.writer->StartPage(page.info), false);
        close(fd2);
    }
}

}  // namespace
}  // namespace formats::test
