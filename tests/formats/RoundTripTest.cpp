// Round trips through every writer and reader: each pixel kind in each
// format, the metadata each format holds, pages and layouts.
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

#include "tests/formats/FormatsTestSupport.h"
#include "tests/support/TempDir.h"

namespace formats::test {
namespace {

// One pixel layout to run through the formats. channels counts the alpha channel as well, so grey
// + alpha has 2, and name only labels failures.
struct Kind {
    const char* name;
    int channels;
    ExtraSample extra;
    int bits;
};

constexpr Kind Kinds[] = {
    {"grey 8", 1, ExtraSample::None, 8},   {"grey + alpha 8", 2, ExtraSample::UnassociatedAlpha, 8},
    {"RGB 8", 3, ExtraSample::None, 8},    {"RGBA 8", 4, ExtraSample::UnassociatedAlpha, 8},
    {"grey 16", 1, ExtraSample::None, 16}, {"grey + alpha 16", 2, ExtraSample::UnassociatedAlpha, 16},
    {"RGB 16", 3, ExtraSample::None, 16},  {"RGBA 16", 4, ExtraSample::UnassociatedAlpha, 16},
};

// The loops over this list cover three formats; Bmp is not in it, so what the tests below show for
// each format does not extend to it.
constexpr FileFormat Formats[] = {FileFormat::Tiff, FileFormat::Png, FileFormat::Jpeg};

// The sample at (pixel, channel) as a number.
std::uint32_t Sample(const Page& page, std::size_t pixel, int channel)
{
    // The channel count comes from the page itself, so pages with different counts can be read at
    // the same pixel: pixel 2, channel 1 is sample 7 of an RGB page and sample 9 of an RGBA page.
    const std::size_t at = pixel * page.info.channels + channel;
    if (page.info.bitsPerSample == 8)
        return page.pixels[at];
    std::uint16_t v;
    std::memcpy(&v, page.pixels.data() + 2 * at, 2);
    return v;
}

// Lossless formats give every sample back; the first difference is named.
void ExpectSamePixels(const Page& expected, const Page& got)
{
    // Sample does not check its index, so unequal sizes have to stop the comparison first. The
    // ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(got.pixels.size(), expected.pixels.size());
    const std::size_t pixels = std::size_t{expected.info.width} * expected.info.height;
    for (std::size_t i = 0; i < pixels; ++i)
        for (int c = 0; c < expected.info.channels; ++c)
            if (Sample(got, i, c) != Sample(expected, i, c)) {
                // The pixel number turns back into a position: at width 37, pixel 80 is x 6, y 2.
                // Returning after the first difference keeps one shifted row from flooding the
                // log.
                ADD_FAILURE() << "first difference at x " << i % expected.info.width << ", y "
                              << i / expected.info.width << ", channel " << c << ": " << Sample(got, i, c)
                              << " instead of " << Sample(expected, i, c);
                return;
            }
}

TEST(RoundTrip, EveryPixelKindInEveryFormat)
{
    TempDir dir;
    for (FileFormat format : Formats)
        for (const Kind& kind : Kinds) {
            SCOPED_TRACE(std::string(FormatName(format)) + ", " + kind.name);
            // Odd sizes: no whole JPEG block, tile or byte of bits.
            const Page page = MakePage(37, 23, kind.channels, kind.extra, kind.bits, FileFormat::Png);
            const std::string path = dir / ("out" + std::string(DefaultExtension(format)));
            // The WritePages after << runs only when the first one failed; it repeats the write to
            // fetch the message.
            ASSERT_FALSE(WritePages(format, path, {page})) << WritePages(format, path, {page}).message;
            const ReadBack back = ReadPages(path);
            ASSERT_FALSE(back.error) << back.error.message;
            ASSERT_EQ(back.pages.size(), 1u);
            const ImageInfo& got = back.pages[0].info;
            EXPECT_EQ(got.format, format);
            EXPECT_EQ(got.width, 37u);
            EXPECT_EQ(got.height, 23u);
            if (format != FileFormat::Jpeg) {
                EXPECT_EQ(got.channels, kind.channels);
                EXPECT_EQ(got.extra, kind.extra);
                EXPECT_EQ(got.bitsPerSample, kind.bits);
                ExpectSamePixels(page, back.pages[0]);
                continue;
            }
            // JPEG keeps the colours, at 8 bits, within what its quantisation loses.
            const int colours = kind.extra == ExtraSample::None ? kind.channels : kind.channels - 1;
            EXPECT_EQ(got.channels, colours);
            EXPECT_EQ(got.bitsPerSample, 8);
            double error = 0;
            const std::size_t pixels = 37 * 23;
            for (std::size_t i = 0; i < pixels; ++i)
                for (int c = 0; c < colours; ++c) {
                    // 257 is 65535 / 255, so the division brings 16-bit samples to the 8-bit
                    // scale: 65535 becomes 255. Alpha is left out, since c stops at colours.
                    const double source = kind.bits == 16 ? Sample(page, i, c) / 257.0 : Sample(page, i, c);
                    error += std::abs(source - Sample(back.pages[0], i, c));
                }
            // This limits the average, not each sample: for RGB, 37 * 23 * 3 = 2553 differences
            // must sum to less than 10212.
            EXPECT_LT(error / (pixels * colours), 4.0);
        }
}

// Works on its own copy of the page. The ICC profile has to fit the pixels, so ColourChannels()
// decides between the grey and the RGB one.
Page WithAllMetadata(Page page)
{
    page.info.resolution = {600, 600, ResolutionUnit::Inch};
    page.info.metadata.icc = SampleIcc(page.info.ColourChannels() == 1);
    page.info.metadata.exif = SampleExif(false);
    page.info.metadata.xmp = SampleXmp();
    page.info.metadata.iptc = SampleIptc();
    return page;
}

TEST(RoundTrip, ResolutionAndMetadataInEveryFormat)
{
    TempDir dir;
    const Page page = WithAllMetadata(MakePage(16, 9, 3, ExtraSample::None, 8, FileFormat::Png));
    for (FileFormat format : Formats) {
        SCOPED_TRACE(FormatName(format));
        const std::string path = dir / ("meta" + std::string(DefaultExtension(format)));
        ASSERT_FALSE(WritePages(format, path, {page}));
        const ReadBack back = ReadPages(path);
        ASSERT_FALSE(back.error) << back.error.message;
        const ImageInfo& got = back.pages.at(0).info;
        const Metadata& meta = got.metadata;
        EXPECT_EQ(meta.icc, page.info.metadata.icc);
        EXPECT_EQ(meta.exif, page.info.metadata.exif);
        EXPECT_EQ(meta.xmp, page.info.metadata.xmp);
        // PNG is the one format here where the IPTC block is expected to be gone and the
        // resolution comes back in another unit.
        if (format == FileFormat::Png) {
            // pHYs counts pixels per metre: 600 dpi is 23622, read as 236.22 per centimetre.
            EXPECT_EQ(got.resolution.unit, ResolutionUnit::Centimetre);
            EXPECT_DOUBLE_EQ(got.resolution.x, 236.22);
            EXPECT_DOUBLE_EQ(got.resolution.y, 236.22);
            EXPECT_TRUE(meta.iptc.empty());
        } else {
            EXPECT_EQ(got.resolution, page.info.resolution);
            EXPECT_EQ(meta.iptc, page.info.metadata.iptc);
        }
    }
}

TEST(RoundTrip, ResolutionUnitsAndFractions)
{
    TempDir dir;
    // What each format can hold sets the read column. TIFF gives back float precision, and 118.11f
    // widened to double is too far from 118.11 for EXPECT_DOUBLE_EQ. PNG counts whole pixels per
    // metre, and 118.11 per centimetre is exactly 11811. JPEG holds whole numbers, and 299.6
    // becoming 300 shows rounding, not truncation. With no unit the pair 1, 2 is just a ratio.
    const struct {
        FileFormat format;
        Resolution written;
        Resolution read;
    } cases[] = {
        {FileFormat::Tiff, {300, 150, ResolutionUnit::Inch}, {300, 150, ResolutionUnit::Inch}},
        {FileFormat::Tiff,
         {118.11, 118.11, ResolutionUnit::Centimetre},
         {118.11f, 118.11f, ResolutionUnit::Centimetre}},
        {FileFormat::Tiff, {1, 2, ResolutionUnit::None}, {1, 2, ResolutionUnit::None}},
        {FileFormat::Png, {118.11, 59.06, ResolutionUnit::Centimetre}, {118.11, 59.06, ResolutionUnit::Centimetre}},
        {FileFormat::Png, {1, 2, ResolutionUnit::None}, {1, 2, ResolutionUnit::None}},
        {FileFormat::Jpeg, {72, 72, ResolutionUnit::Centimetre}, {72, 72, ResolutionUnit::Centimetre}},
        {FileFormat::Jpeg, {1, 2, ResolutionUnit::None}, {1, 2, ResolutionUnit::None}},
        {FileFormat::Jpeg, {300.4, 299.6, ResolutionUnit::Inch}, {300, 300, ResolutionUnit::Inch}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(FormatName(c.format)) + " " + std::to_string(c.written.x));
        Page page = MakePage(8, 8, 3, ExtraSample::None, 8, FileFormat::Png);
        page.info.resolution = c.written;
        const std::string path = dir / ("res" + std::string(DefaultExtension(c.format)));
        ASSERT_FALSE(WritePages(c.format, path, {page}));
        const ReadBack back = ReadPages(path);
        ASSERT_FALSE(back.error) << back.error.message;
        EXPECT_EQ(back.pages.at(0).info.resolution.unit, c.read.unit);
        EXPECT_DOUBLE_EQ(back.pages.at(0).info.resolution.x, c.read.x);
        EXPECT_DOUBLE_EQ(back.pages.at(0).info.resolution.y, c.read.y);
    }
}

TEST(RoundTrip, PngTextAndColourChunksAreCopied)
{
    TempDir dir;
    Page page = MakePage(5, 4, 4, ExtraSample::UnassociatedAlpha, 8, FileFormat::Png);
    const auto chunk = [](const char* type, Bytes data) {
        PngChunk c;
        std::memcpy(c.type.data(), type, 4);
        c.data = std::move(data);
        return c;
    };
    // gAMA holds 0x0000B18F = 45455, a gamma of 0.45455 in units of 1/100000. cHRM has to be 32
    // bytes long, eight 4-byte numbers. prVt is a private chunk, which must come through as well.
    page.info.png.chunks = {chunk("gAMA", {0, 0, 0xB1, 0x8F}), chunk("cHRM", Bytes(32, 7)), chunk("prVt", {1, 2, 3})};
    // The texts differ in length and in their last value, and the third adds a language, a
    // translated keyword and UTF-8 bytes, so a field lost on the way shows in the comparison
    // below.
    page.info.png.texts = {{"Title", "Harbour", "", "", -1},
                           {"Comment", std::string(2000, 'x'), "", "", 0},
                           {"Author", "Zo\xC3\xAB", "fr", "Auteur", 1}};
    const std::string path = dir / "chunks.png";
    ASSERT_FALSE(WritePages(FileFormat::Png, path, {page}));
    const ReadBack back = ReadPages(path);
    ASSERT_FALSE(back.error) << back.error.message;
    EXPECT_EQ(back.pages.at(0).info.png.chunks, page.info.png.chunks);
    EXPECT_EQ(back.pages.at(0).info.png.texts, page.info.png.texts);
}

TEST(RoundTrip, InterlacedPngIsReadInFullAndWrittenPlain)
{
    TempDir dir;
    // pngsuite's interlaced files hold the same pixels as the plain ones.
    const std::string data = std::string(TESSARO_TEST_DATA) + "/png/pngsuite/";
    for (const char* name : {"basn2c16.png", "basn3p04.png", "basn6a08.png", "basn0g01.png"}) {
        SCOPED_TRACE(name);
        const ReadBack plain = ReadPages(data + name);
        // The interlaced twin has the same name with an i in front, as in ibasn2c16.png.
        const ReadBack interlaced = ReadPages(data + "i" + name);
        ASSERT_FALSE(plain.error);
        ASSERT_FALSE(interlaced.error) << interlaced.error.message;
        EXPECT_TRUE(interlaced.pages.at(0).info.png.interlaced);
        ExpectSamePixels(plain.pages.at(0), interlaced.pages.at(0));
        const std::string path = dir / "plain.png";
        // The page goes in with png.interlaced still true, and the file read back must have it
        // false.
        ASSERT_FALSE(WritePages(FileFormat::Png, path, {interlaced.pages.at(0)}));
        const ReadBack again = ReadPages(path);
        // If the read failed on the first page, pages is empty and at(0) throws, which fails the
        // test.
        EXPECT_FALSE(again.pages.at(0).info.png.interlaced);
        ExpectSamePixels(plain.pages.at(0), again.pages.at(0));
    }
}

TEST(RoundTrip, JpegIsWrittenAtTheQualityAskedFor)
{
    TempDir dir;
    const Page page = MakePage(64, 64, 3, ExtraSample::None, 8, FileFormat::Png);
    WriteOptions low;
    low.jpegQuality = 20;
    ASSERT_FALSE(WritePages(FileFormat::Jpeg, dir / "low.jpg", {page}, low));
    ASSERT_FALSE(WritePages(FileFormat::Jpeg, dir / "default.jpg", {page}));
    // The low-quality file must be under half the size of the default one. Both come from the same
    // page, so the quality setting is the one difference, and a writer that ignored it would give
    // equal sizes.
    EXPECT_LT(ReadFileBytes(dir / "low.jpg").size() * 2, ReadFileBytes(dir / "default.jpg").size());
}

}  // namespace
}  // namespace formats::test
