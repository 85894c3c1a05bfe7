// Conformance over the public test files in tests/data/png and
// tests/data/tiff: every file is met by a row of its set's table, and opens
// as that row describes or is refused with its kind of error. The
// expectations are those of each folder's README.md.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <tiffio.h>

#include "formats/ExifIfd.h"
#include "tests/formats/FormatsTestSupport.h"
#include "tests/support/TempDir.h"

namespace formats::test {
namespace {

namespace fs = std::filesystem;

std::string DataPath(const std::string& name)
{
    // The macro has to expand to a string literal or something std::string can be built from.
    // Names are joined with a slash and may hold subfolders, as in "png/crashers/" plus a file
    // name.
    return std::string(TESSARO_TEST_DATA) + "/" + name;
}

// Gives bare file names, so the tests can compare the result directly with the names in their
// tables. A set puts them in sorted order, which directory iteration does not promise. Subfolders
// are not entered, and other files such as README.md fall out by extension. A missing folder makes
// the iterator throw, so the test fails instead of comparing against nothing.
std::set<std::string> FilesIn(const std::string& folder, const std::string& extension)
{
    std::set<std::string> names;
    // The second comparison adds an "f", so ".tif" also collects ".tiff". The match is
    // case-sensitive: a file ending in ".TIF" would go unnoticed by the completeness checks.
    for (const auto& entry : fs::directory_iterator(DataPath(folder)))
        if (entry.path().extension() == extension || entry.path().extension() == extension + "f")
            names.insert(entry.path().filename().string());
    return names;
}

// ---------------------------------------------------------------- PNG ----

// What a PNG file's own chunks say, read here without libpng.
struct PngFacts {
    // Zeros and empty vectors mean that the chunk was not met. The suite test relies on this: an
    // empty transparency stands for a file without tRNS.
    std::uint32_t width = 0, height = 0;
    int depth = 0, colourType = 0;
    bool interlaced = false;
    Bytes palette;  // RGB triples
    Bytes transparency;
};

// Walks the chunk list from just after the 8-byte signature. Each chunk is a 4-byte length, a
// 4-byte type, the data and a 4-byte CRC, which is not verified here. Unknown chunk types are
// stepped over, and a chunk that runs past the end of the file stops the walk with the facts
// gathered so far.
PngFacts ReadPngFacts(const Bytes& b)
{
    PngFacts facts;
    for (std::size_t at = 8; at + 8 <= b.size();) {
        // PNG numbers are big-endian: the bytes 00 00 00 0D give a length of 13.
        const std::uint32_t length = b[at] << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
        const std::string type(b.begin() + at + 4, b.begin() + at + 8);
        const auto data = b.begin() + static_cast<std::ptrdiff_t>(at + 8);
        // The 12 is length, type and CRC together. This test must come before the branches below,
        // because they read or copy the chunk's data without checking its size again.
        if (at + 12 + length > b.size())
            break;
        // Reads up to data[12], so it counts on the 13 bytes that PNG fixes for this chunk. Bytes
        // 10 and 11, the compression and filter methods, are passed over.
        if (type == "IHDR") {
            facts.width = data[0] << 24 | data[1] << 16 | data[2] << 8 | data[3];
            facts.height = data[4] << 24 | data[5] << 16 | data[6] << 8 | data[7];
            facts.depth = data[8];
            facts.colourType = data[9];
            facts.interlaced = data[12] == 1;
        } else if (type == "PLTE") {
            facts.palette.assign(data, data + length);
        } else if (type == "tRNS") {
            // The meaning of these bytes depends on the colour type. For a palette image they are
            // one alpha per entry and may be fewer than the entries; for grey and RGB they name a
            // single transparent colour. The suite test looks at the values only in the palette
            // case.
            facts.transparency.assign(data, data + length);
        }
        // An IHDR at offset 8 with 13 bytes of data leads to the next chunk at 8 + 12 + 13 = 33.
        at += 12 + length;
    }
    return facts;
}

// Every file of pngsuite/ and testpngs/ opens, as its header says: palette
// to RGB, low-bit grey to 8 bits, a tRNS chunk to alpha, 16 bits kept.
TEST(PngConformance, EverySuiteFileOpensAsItsHeaderSays)
{
    // Counts the files that got through their checks. Without it, a folder with no matching files
    // would let the loops run zero times and the test pass.
    int checked = 0;
    for (const char* folder : {"png/pngsuite", "png/testpngs"})
        for (const std::string& name : FilesIn(folder, ".png")) {
            // An ASSERT below ends the whole test at the first bad file, while an EXPECT lets the
            // remaining files run. The trace puts the file's name into either kind of failure.
            SCOPED_TRACE(std::string(folder) + "/" + name);
            const std::string path = DataPath(std::string(folder) + "/" + name);
            const PngFacts facts = ReadPngFacts(ReadFileBytes(path));
            const ReadBack back = ReadPages(path);
            ASSERT_FALSE(back.error) << back.error.message;
            ASSERT_EQ(back.pages.size(), 1u);
            const Page& page = back.pages[0];
            const ImageInfo& info = page.info;
            const bool transparency = !facts.transparency.empty();
            // Types 0 and 4 are grey; 2, 3 and 6 are colour. Palette images count as three colours
            // because the reader expands them to RGB.
            const int colours = facts.colourType == 0 || facts.colourType == 4 ? 1 : 3;
            const bool alpha = facts.colourType == 4 || facts.colourType == 6 || transparency;
            EXPECT_EQ(info.width, facts.width);
            EXPECT_EQ(info.height, facts.height);
            // A tRNS chunk adds a channel even where the colour type has no alpha: grey with tRNS
            // gives 1 + 1 = 2 channels, and a palette with tRNS gives 3 + 1 = 4.
            EXPECT_EQ(info.channels, colours + (alpha ? 1 : 0));
            EXPECT_EQ(info.extra, alpha ? ExtraSample::UnassociatedAlpha : ExtraSample::None);
            EXPECT_EQ(info.bitsPerSample, facts.depth == 16 ? 16 : 8);
            // The depth in the file, not that of the decoded samples: a 2-bit grey image has 8
            // bits per sample but a source depth of 2.
            EXPECT_EQ(info.sourceBitsPerSample, facts.depth);
            EXPECT_EQ(info.fromPalette, facts.colourType == 3);
            EXPECT_EQ(info.png.interlaced, facts.interlaced);

            // Widened before multiplying, so the product is not computed in 32 bits. The loops
            // below take the pixels as interleaved channels with no padding between rows.
            const std::size_t pixels = std::size_t{info.width} * info.height;
            // Pixel values are checked only for palette images and grey below 8 bits, the cases
            // where the reader changes the samples. For other files the header facts above are the
            // whole check.
            if (facts.colourType == 3) {
                // Each pixel is a palette entry, its alpha the entry's tRNS value or opaque.
                for (std::size_t i = 0; i < pixels; ++i) {
                    const std::uint8_t* p = page.pixels.data() + i * info.channels;
                    bool found = false;
                    // Looks for any entry with this colour and alpha, so it proves that the pixel
                    // comes from the palette, not that it is the right entry. Two entries may
                    // share a colour and differ in alpha; the search goes on until both match.
                    // Entries beyond the end of tRNS are opaque, hence the 255.
                    for (std::size_t e = 0; e * 3 < facts.palette.size() && !found; ++e)
                        found = std::equal(p, p + 3, facts.palette.begin() + 3 * e) &&
                                (!alpha || p[3] == (e < facts.transparency.size() ? facts.transparency[e] : 255));
                    ASSERT_TRUE(found) << "pixel " << i;
                }
            } else if (facts.depth < 8) {
                // Grey levels spread over 0..255: 1 bit to 0 or 255, 2 bits to steps of 85, 4 bits to 17.
                const int step = 255 / ((1 << facts.depth) - 1);
                // Only the first channel is tested, which leaves out an alpha made from tRNS. PNG
                // allows depths below 8 only for palette and grey images, so whatever reaches this
                // loop is grey.
                for (std::size_t i = 0; i < pixels; ++i)
                    ASSERT_EQ(page.pixels[i * info.channels] % step, 0) << "pixel " << i;
            }
            ++checked;
        }
    EXPECT_EQ(checked, 164);  // every file of both folders was met
}

// Shared by the PNG and TIFF tables. In the TIFF table, Opens speaks only of opening: a row can be
// Opens and still name an error that comes while its rows are read.
enum Outcome { Opens, Refused };

// One file of crashers/ and how reading it must end.
struct PngCrasher {
    const char* name;
    Outcome outcome;
    FormatErrorKind kind;  // when refused, whether at opening or while reading
    // A part of the message, not the whole of it; it is looked at only for refused files.
    const char* says;
};

// crashers/: chunks of huge declared length are refused as soon as their
// header is read, without libpng allocating what they declare.
constexpr PngCrasher PngCrashers[] = {
    {"bad_iCCP.png", Refused, FormatErrorKind::Corrupt, "CRC error"},
    {"badadler.png", Refused, FormatErrorKind::Corrupt, "incorrect data check"},
    {"badcrc.png", Refused, FormatErrorKind::Corrupt, "CRC error"},
    {"empty_ancillary_chunks.png", Opens, FormatErrorKind::None, ""},
    {"huge_IDAT.png", Refused, FormatErrorKind::Truncated, "IDAT chunk declares"},
    {"huge_bKGD_chunk.png", Refused, FormatErrorKind::Truncated, "bKGD chunk declares"},
    {"huge_cHRM_chunk.png", Refused, FormatErrorKind::Truncated, "cHRM chunk declares"},
    {"huge_eXIf_chunk.png", Refused, FormatErrorKind::Truncated, "eXIf chunk declares"},
    {"huge_gAMA_chunk.png", Refused, FormatErrorKind::Truncated, "gAMA chunk declares"},
    {"huge_hIST_chunk.png", Refused, FormatErrorKind::Truncated, "hIST chunk declares"},
    {"huge_iCCP_chunk.png", Refused, FormatErrorKind::Truncated, "iCCP chunk declares"},
    {"huge_iTXt_chunk.png", Refused, FormatErrorKind::Truncated, "iTXt chunk declares"},
    {"huge_juNK_unsafe_to_copy.png", Refused, FormatErrorKind::Truncated, "juNK chunk declares"},
    {"huge_juNk_safe_to_copy.png", Refused, FormatErrorKind::Truncated, "juNk chunk declares"},
    {"huge_pCAL_chunk.png", Refused, FormatErrorKind::Truncated, "pCAL chunk declares"},
    {"huge_pHYs_chunk.png", Refused, FormatErrorKind::Truncated, "pHYs chunk declares"},
    {"huge_sCAL_chunk.png", Refused, FormatErrorKind::Truncated, "sCAL chunk declares"},
    {"huge_sPLT_chunk.png", Refused, FormatErrorKind::Truncated, "sPLT chunk declares"},
    {"huge_sRGB_chunk.png", Refused, FormatErrorKind::Truncated, "sRGB chunk declares"},
    {"huge_sTER_chunk.png", Refused, FormatErrorKind::Truncated, "sTER chunk declares"},
    {"huge_tEXt_chunk.png", Refused, FormatErrorKind::Truncated, "tEXt chunk declares"},
    {"huge_tIME_chunk.png", Refused, FormatErrorKind::Truncated, "tIME chunk declares"},
    {"huge_zTXt_chunk.png", Refused, FormatErrorKind::Truncated, "zTXt chunk declares"},
};

// Each file is read through to its end or its error, with the table deciding which is right.
// Failures are EXPECTs, so one bad file does not hide the others.
TEST(PngConformance, EveryCrasherIsRefusedOrReadAsItsRowSays)
{
    std::set<std::string> listed;
    for (const PngCrasher& c : PngCrashers) {
        SCOPED_TRACE(c.name);
        listed.insert(c.name);
        const std::string path = DataPath(std::string("png/crashers/") + c.name);
        // Taken before the read and compared after it, so a file left open on an error path shows
        // up at the very row that caused it.
        const int descriptors = OpenDescriptorCount();
        const ReadBack back = ReadPages(path);
        EXPECT_EQ(OpenDescriptorCount(), descriptors);
        // For a row that opens, the kind is None, so this line also asserts that the read
        // succeeded.
        EXPECT_EQ(back.error.kind, c.kind) << back.error.message;
        if (c.outcome == Refused) {
            // With a start position of 0, rfind can match only at the front of the string, which
            // makes this a test that the message begins with the path.
            EXPECT_EQ(back.error.message.rfind(path + ": ", 0), 0u) << back.error.message;
            EXPECT_NE(back.error.message.find(c.says), std::string::npos) << back.error.message;
        }
    }
    // Works both ways: a new file without a row fails here, and so does a row whose file is gone.
    EXPECT_EQ(listed, FilesIn("png/crashers", ".png"));
}

// --------------------------------------------------------------- TIFF ----

struct TiffRow {
    const char* name;
    Outcome outcome;
    FormatErrorKind kind;  // Opens: None, or the error reading the rows gives
    const char* says;      // a part of the message of a refusal
    // Everything from here on describes the opened file. Refused rows stop after the message and
    // keep these defaults, which the test does not compare.
    int pages = 0;
    std::uint32_t width = 0, height = 0;
    // Counted after decoding: a palette file has one sample per pixel on disk but 3 channels here.
    int channels = 0;
    ExtraSample extra = ExtraSample::None;
    // Decoded depth first, then the depth stored in the file. A 1-bit fax page is 8 and 1, a
    // 16-bit picture 16 and 16.
    int bits = 0, sourceBits = 0;
    bool palette = false;
    // The scheme the reader reports, which need not agree with the file's name:
    // 32bpp-None-jpeg.tiff is expected as PackBits.
    std::uint16_t compression = 0;
};

// Short names that keep the table readable. Both enums have a None, so the one for errors is
// called Fine here.
constexpr ExtraSample None = ExtraSample::None;
constexpr FormatErrorKind Fine = FormatErrorKind::None;

// Sizes and kinds as each file's directory states them; the names read
// photometric-channels-bits.
constexpr TiffRow TiffFiles[] = {
    {"32bpp-None-jpeg.tiff", Opens, Fine, "", 1, 162, 20, 3, None, 8, 8, false, COMPRESSION_PACKBITS},
    {"32bpp-None.tiff", Opens, Fine, "", 1, 162, 20, 4, ExtraSample::AssociatedAlpha, 8, 8, false, COMPRESSION_NONE},
    {"custom_dir_EXIF_GPS.tiff", Opens, Fine, "", 1, 1, 1, 3, None, 8, 8, false, COMPRESSION_NONE},
    {"deflate-last-strip-extra-data.tiff", Opens, Fine, "", 1, 500, 500, 1, None, 8, 8, false,
     COMPRESSION_ADOBE_DEFLATE},
    {"logluv-3c-16b.tiff", Refused, FormatErrorKind::Unsupported, "LogLuv"},
    {"lzw-single-strip.tiff", Opens, Fine, "", 1, 7795, 3122, 1, None, 8, 1, false, COMPRESSION_LZW},
    {"minisblack-1c-16b.tiff", Opens, Fine, "", 1, 157, 151, 1, None, 16, 16, false, COMPRESSION_NONE},
    {"minisblack-1c-8b.tiff", Opens, Fine, "", 1, 157, 151, 1, None, 8, 8, false, COMPRESSION_NONE},
    {"minisblack-2c-8b-alpha.tiff", Opens, Fine, "", 1, 64, 64, 2, ExtraSample::AssociatedAlpha, 8, 8, false,
     COMPRESSION_PACKBITS},
    {"miniswhite-1c-1b.tiff", Opens, Fine, "", 1, 157, 151, 1, None, 8, 1, false, COMPRESSION_NONE},
    {"ojpeg_chewey_subsamp21_multi_strip.tiff", Opens, Fine, "", 1, 392, 575, 3, None, 8, 8, false, COMPRESSION_OJPEG},
    {"ojpeg_single_strip_no_rowsperstrip.tiff", Opens, Fine, "", 1, 234, 213, 3, None, 8, 8, false, COMPRESSION_OJPEG},
    {"ojpeg_zackthecat_subsamp22_single_strip.tiff", Opens, Fine, "", 1, 234, 213, 3, None, 8, 8, false,
     COMPRESSION_OJPEG},
    {"palette-1c-1b.tiff", Opens, Fine, "", 1, 157, 151, 3, None, 8, 1, true, COMPRESSION_NONE},
    {"palette-1c-4b.tiff", Opens, Fine, "", 1, 157, 151, 3, None, 8, 4, true, COMPRESSION_NONE},
    {"palette-1c-8b.tiff", Opens, Fine, "", 1, 157, 151, 3, None, 8, 8, true, COMPRESSION_NONE},
    {"quad-lzw-compat.tiff", Opens, Fine, "", 1, 512, 384, 3, None, 8, 8, false, COMPRESSION_LZW},
    {"quad-tile.jpg.tiff", Opens, Fine, "", 1, 512, 384, 3, None, 8, 8, false, COMPRESSION_JPEG},
    {"rgb-3c-16b.tiff", Opens, Fine, "", 1, 157, 151, 3, None, 16, 16, false, COMPRESSION_NONE},
    {"rgb-3c-8b.tiff", Opens, Fine, "", 1, 157, 151, 3, None, 8, 8, false, COMPRESSION_NONE},
    {"test_float64_predictor2_be_lzw.tif", Refused, FormatErrorKind::Unsupported, "floating-point"},
    {"test_float64_predictor2_le_lzw.tif", Refused, FormatErrorKind::Unsupported, "floating-point"},
    {"test_ifd_loop_subifd.tif", Opens, Fine, "", 5, 1, 1, 3, None, 8, 8, false, COMPRESSION_NONE},
    {"test_ifd_loop_to_first.tif", Opens, Fine, "", 2, 1, 1, 1, None, 8, 8, false, COMPRESSION_NONE},
    {"test_ifd_loop_to_self.tif", Opens, Fine, "", 1, 20, 20, 1, None, 8, 8, false, COMPRESSION_NONE},
    {"test_two_ifds.tif", Opens, Fine, "", 2, 1, 1, 1, None, 8, 8, false, COMPRESSION_NONE},
    {"testfax3_bug54_1dnoEOL.tif", Opens, FormatErrorKind::Corrupt, "Premature EOL", 1, 1728, 2320, 1, None, 8, 1,
     false, COMPRESSION_CCITTFAX3},
    {"testfax3_bug_513.tiff", Opens, FormatErrorKind::Corrupt, "Buffer overflow", 1, 32, 2, 1, None, 8, 1, false,
     COMPRESSION_CCITTFAX3},
    {"testfax4.tiff", Opens, Fine, "", 1, 2453, 3369, 1, None, 8, 1, false, COMPRESSION_CCITTFAX4},
    {"tiff_with_subifd_chain.tif", Opens, Fine, "", 2, 1024, 512, 1, None, 8, 8, false, COMPRESSION_LZW},
    {"webp_lossless_rgba_alpha_fully_opaque.tif", Opens, Fine, "", 1, 20, 20, 4, ExtraSample::UnassociatedAlpha, 8, 8,
     false, COMPRESSION_WEBP},
};

// Reads each file twice: first all its pages, for the error and the descriptor count, then a fresh
// opening to compare the description with the row.
TEST(TiffConformance, EveryFileOpensOrIsRefusedAsItsRowSays)
{
    std::set<std::string> listed;
    for (const TiffRow& row : TiffFiles) {
        SCOPED_TRACE(row.name);
        listed.insert(row.name);
        const std::string path = DataPath(std::string("tiff/") + row.name);
        const int descriptors = OpenDescriptorCount();
        const ReadBack back = ReadPages(path);
        EXPECT_EQ(OpenDescriptorCount(), descriptors);
        EXPECT_EQ(back.error.kind, row.kind) << back.error.message;
        // Depends on the error kind and not on the outcome, so the two testfax3 files, which open
        // but fail while their rows are read, have their messages checked too.
        if (row.kind != Fine) {
            EXPECT_EQ(back.error.message.rfind(path + ": ", 0), 0u) << back.error.message;
            EXPECT_NE(back.error.message.find(row.says), std::string::npos) << back.error.message;
        }
        // A refused file has no reader to ask, and its row holds only default values.
        if (row.outcome == Refused)
            continue;
        // The first page as the reader describes it before any row is read.
        const OpenedReader opened = OpenImageReader(path);
        // Must be an ASSERT, since the lines below dereference the reader.
        ASSERT_TRUE(opened.reader) << opened.error.message;
        const ImageInfo& info = opened.reader->Info();
        EXPECT_EQ(opened.reader->PageCount(), row.pages);
        EXPECT_EQ(info.width, row.width);
        EXPECT_EQ(info.height, row.height);
        EXPECT_EQ(info.channels, row.channels);
        EXPECT_EQ(info.extra, row.extra);
        EXPECT_EQ(info.bitsPerSample, row.bits);
        EXPECT_EQ(info.sourceBitsPerSample, row.sourceBits);
        EXPECT_EQ(info.fromPalette, row.palette);
        EXPECT_EQ(info.tiff.compression, row.compression);
        // When reading ended in an error, the number of pages delivered is left open; the row's
        // page count was already compared with what the reader announces.
        if (row.kind == Fine) {
            EXPECT_EQ(static_cast<int>(back.pages.size()), row.pages);
        }
    }
    // Asking for ".tif" also brings in the ".tiff" files, so one call covers both spellings in the
    // table.
    EXPECT_EQ(listed, FilesIn("tiff", ".tif"));
}

}  // namespace
}  // namespace formats::test

namespace formats::test {
namespace {

// Gives the first page of a file that is expected to read. EXPECT is used because a gtest ASSERT
// cannot stand in a function that returns a value. On failure the test is already marked as failed
// and the caller gets an empty page instead of indexing into nothing.
Page TiffPage(const std::string& name)
{
    ReadBack back = ReadPages(DataPath("tiff/" + name));
    EXPECT_FALSE(back.error) << back.error.message;
    return back.pages.empty() ? Page{} : std::move(back.pages[0]);
}

// The index counts 16-bit samples, not bytes: i = 3 reads bytes 6 and 7. The value is taken in the
// machine's own byte order, and memcpy avoids any demand on alignment. The caller keeps i within
// the buffer.
std::uint16_t Word(const Bytes& pixels, std::size_t i)
{
    std::uint16_t v;
    std::memcpy(&v, pixels.data() + 2 * i, 2);
    return v;
}

// The libtiff set holds one picture in several encodings; each decodes to
// what the others do.
TEST(TiffConformance, TheSamePictureInEveryEncodingDecodesAlike)
{
    // 16 bits against 8: the high byte within one level.
    for (const auto& [deep, shallow] : {std::pair{"rgb-3c-16b.tiff", "rgb-3c-8b.tiff"},
                                        std::pair{"minisblack-1c-16b.tiff", "minisblack-1c-8b.tiff"}}) {
        SCOPED_TRACE(deep);
        const Page d = TiffPage(deep), s = TiffPage(shallow);
        // Two bytes per sample against one. This also keeps Word inside the deeper page's buffer
        // in the loop below.
        ASSERT_EQ(d.pixels.size(), 2 * s.pixels.size());
        // One level of difference allows for rounding: a 16-bit 0x7FFF has the high byte 127 and
        // may stand beside an 8-bit 128.
        for (std::size_t i = 0; i < s.pixels.size(); ++i)
            ASSERT_LE(std::abs((Word(d.pixels, i) >> 8) - s.pixels[i]), 1) << "sample " << i;
    }
    // White-is-zero, 1 bit: black and white as 0 and 255, as the 1-bit palette's colours.
    const Page white = TiffPage("miniswhite-1c-1b.tiff"), palette = TiffPage("palette-1c-1b.tiff");
    // One grey channel against three RGB channels for the same number of pixels.
    ASSERT_EQ(3 * white.pixels.size(), palette.pixels.size());
    for (std::size_t i = 0; i < white.pixels.size(); ++i) {
        ASSERT_TRUE(white.pixels[i] == 0 || white.pixels[i] == 255);
        // Compares with the red sample only. The file stores white as 0, so if the reader did not
        // invert it, black and white would be swapped against the palette version.
        ASSERT_EQ(white.pixels[i], palette.pixels[3 * i]) << "pixel " << i;
    }
    // JPEG in tiles against LZW in strips: close.
    const Page jpeg = TiffPage("quad-tile.jpg.tiff"), lzw = TiffPage("quad-lzw-compat.tiff");
    // JPEG is lossy, so exact equality cannot be asked for. The bound is on the mean over all
    // samples; single samples may differ by more.
    EXPECT_LT(MeanAbsoluteError(jpeg.pixels, lzw.pixels), 4.0);
    // Old-style JPEG in one strip and in one tile: the same.
    EXPECT_EQ(TiffPage("ojpeg_single_strip_no_rowsperstrip.tiff").pixels,
              TiffPage("ojpeg_zackthecat_subsamp22_single_strip.tiff").pixels);
}

// Checks that both directories are found in the EXIF block the reader returns, not what their tags
// say.
TEST(TiffConformance, ExifAndGpsDirectoriesAreKept)
{
    const Page page = TiffPage("custom_dir_EXIF_GPS.tiff");
    const ExifDirectories found = ExifDirectoriesOf(page.info.metadata.exif);
    EXPECT_TRUE(found.exif);
    EXPECT_TRUE(found.gps);
}

// Every file that reads is written again, as TIFF and as PNG, and reads
// back the same: its pages, pixels, kind and metadata.
TEST(TiffConformance, EveryFileThatReadsIsWrittenAgain)
{
    TempDir dir;
    for (const TiffRow& row : TiffFiles) {
        // The second condition leaves out the files that open but fail while being read, since
        // they have no complete set of pages to write.
        if (row.outcome == Refused || row.kind != Fine)
            continue;
        SCOPED_TRACE(row.name);
        const ReadBack input = ReadPages(DataPath(std::string("tiff/") + row.name));
        ASSERT_FALSE(input.error);
        for (FileFormat format : {FileFormat::Tiff, FileFormat::Png}) {
            // The same name serves every row, so each write replaces the previous row's file in
            // that format.
            const std::string path = dir / ("again" + std::string(DefaultExtension(format)));
            // A PNG holds one picture, so only the first page goes there. For
            // test_ifd_loop_subifd.tif that means five pages written to the TIFF and one to the
            // PNG.
            const std::vector<Page> pages =
                format == FileFormat::Tiff ? input.pages : std::vector<Page>{input.pages.front()};
            ASSERT_FALSE(WritePages(format, path, pages));
            const ReadBack again = ReadPages(path);
            ASSERT_FALSE(again.error) << again.error.message;
            // An ASSERT, because the loop below indexes both lists by the same number.
            ASSERT_EQ(again.pages.size(), pages.size());
            for (std::size_t p = 0; p < pages.size(); ++p) {
                // Exact equality holds for JPEG-compressed sources as well: the comparison starts
                // from their decoded pixels, and writing those must lose nothing.
                EXPECT_EQ(again.pages[p].pixels, pages[p].pixels);
                EXPECT_EQ(again.pages[p].info.channels, pages[p].info.channels);
                EXPECT_EQ(again.pages[p].info.metadata.exif, pages[p].info.metadata.exif);
                // Left out for PNG, which stores density per metre in whole numbers, so a value
                // per inch comes back in another unit and slightly rounded.
                if (format == FileFormat::Tiff) {
                    EXPECT_EQ(again.pages[p].info.resolution, pages[p].info.resolution);
                }
            }
        }
    }
}

}  // namespace
}  // namespace formats::test

namespace formats::test {
namespace {

// One JPEG file and what reading it must give. A row with an error kind leaves the rest at their
// defaults, since the test stops before comparing them.
struct JpegRow {
    const char* name;
    FormatErrorKind kind;
    std::uint32_t width = 0, height = 0;
    int channels = 0;
    bool progressive = false;
};

// tests/data/jpeg, as make-jpegs.c writes them.
constexpr JpegRow JpegFiles[] = {
    {"arithmetic.jpg", FormatErrorKind::None, 20, 20, 3, false},
    {"baseline-rgb-meta.jpg", FormatErrorKind::None, 33, 17, 3, false},
    {"cmyk.jpg", FormatErrorKind::Unsupported},
    {"grey.jpg", FormatErrorKind::None, 24, 9, 1, false},
    {"progressive-420.jpg", FormatErrorKind::None, 40, 24, 3, true},
    {"restart-markers.jpg", FormatErrorKind::None, 48, 16, 3, false},
};

// Unlike the TIFF test, this takes the description from the pages already read and does not open
// the file a second time.
TEST(JpegConformance, EveryFileOpensOrIsRefusedAsItsRowSays)
{
    std::set<std::string> listed;
    for (const JpegRow& row : JpegFiles) {
        SCOPED_TRACE(row.name);
        listed.insert(row.name);
        const ReadBack back = ReadPages(DataPath(std::string("jpeg/") + row.name));
        EXPECT_EQ(back.error.kind, row.kind) << back.error.message;
        if (row.kind != FormatErrorKind::None)
            continue;
        // With no page, at() throws and the test fails, where an index would read outside the
        // vector.
        const ImageInfo& info = back.pages.at(0).info;
        EXPECT_EQ(info.width, row.width);
        EXPECT_EQ(info.height, row.height);
        EXPECT_EQ(info.channels, row.channels);
        EXPECT_EQ(info.jpeg.progressive, row.progressive);
        // Not a column of the table: every readable file of this set is expected to carry the same
        // density.
        EXPECT_EQ(info.resolution, (Resolution{300, 300, ResolutionUnit::Inch}));
    }
    EXPECT_EQ(listed, FilesIn("jpeg", ".jpg"));

    // The blocks of the one with markers, as make-jpegs.c puts them.
    const Metadata meta = ReadPages(DataPath("jpeg/baseline-rgb-meta.jpg")).pages.at(0).info.metadata;
    // Sizes are enough to catch a block cut short or returned with extra bytes around it; the XMP
    // and IPTC blocks are compared in full.
    EXPECT_EQ(meta.exif.size(), 26u);
    EXPECT_EQ(std::string(meta.xmp.begin(), meta.xmp.end()), "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>");
    EXPECT_EQ(meta.icc.size(), 300u);
    // Compared whole, so any wrapping left around the data would show.
    EXPECT_EQ(meta.iptc, (Bytes{0x1c, 0x02, 0x05, 0x00, 0x05, 'T', 'i', 't', 'l', 'e'}));
}

}  // namespace
}  // namespace formats::test
