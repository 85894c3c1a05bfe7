// TIFF outputs stored as their inputs were: compression and predictor,
// strips or tiles, pages, BigTIFF, JPEG-in-TIFF, tags and EXIF directories.
#include <cstring>
#include <gtest/gtest.h>
#include <tiffio.h>

#include "tests/formats/FormatsTestSupport.h"
#include "tests/support/TempDir.h"

namespace formats::test {
namespace {

std::string Data(const std::string& name)
{
    return std::string(TESSARO_TEST_DATA) + "/tiff/" + name;
}

TEST(TiffLayout, CompressionAndPredictorAreKept)
{
    TempDir dir;
    // Each row pairs the layout asked for with the layout that must be read back. The two differ
    // in two rows only: the old Deflate code, and fax, where both the codec and the predictor
    // change.
    const struct {
        std::uint16_t compression, predictor, written, writtenPredictor;
        int bits;
    } cases[] = {
        {COMPRESSION_NONE, 1, COMPRESSION_NONE, 1, 8},
        {COMPRESSION_LZW, 1, COMPRESSION_LZW, 1, 8},
        {COMPRESSION_LZW, 2, COMPRESSION_LZW, 2, 16},
        {COMPRESSION_ADOBE_DEFLATE, 2, COMPRESSION_ADOBE_DEFLATE, 2, 8},
        {COMPRESSION_DEFLATE, 1, COMPRESSION_ADOBE_DEFLATE, 1, 16},  // the old code, written as the current one
        {COMPRESSION_PACKBITS, 1, COMPRESSION_PACKBITS, 1, 8},
        {COMPRESSION_ZSTD, 2, COMPRESSION_ZSTD, 2, 8},
        {COMPRESSION_CCITTFAX4, 1, COMPRESSION_ADOBE_DEFLATE, 2, 8},  // no 8-bit fax: Deflate, differenced
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.compression) + " predictor " + std::to_string(c.predictor));
        // 21 rows in strips of 4 make five full strips and a last one of a single row, so the
        // short final strip is covered for every codec.
        Page page = MakePage(33, 21, 3, ExtraSample::None, c.bits);
        page.info.tiff.compression = c.compression;
        page.info.tiff.predictor = c.predictor;
        page.info.tiff.rowsPerStrip = 4;
        ASSERT_FALSE(WritePages(FileFormat::Tiff, dir / "c.tif", {page}));
        const ReadBack back = ReadPages(dir / "c.tif");
        // ASSERT ends the whole test, not just this case, and so keeps at(0) from being reached
        // after a failed read. The EXPECT lines below let one case report several mismatches.
        ASSERT_FALSE(back.error) << back.error.message;
        const TiffLayout& got = back.pages.at(0).info.tiff;
        EXPECT_EQ(got.compression, c.written);
        EXPECT_EQ(got.predictor, c.writtenPredictor);
        EXPECT_EQ(got.rowsPerStrip, 4u);
        // Equality can be exact because every codec written here is lossless, including the
        // Deflate that stands in for fax.
        EXPECT_EQ(back.pages[0].pixels, page.pixels);
    }
}

TEST(TiffLayout, TilesAreKeptAndReadARowOfTilesAtATime)
{
    TempDir dir;
    for (int channels : {1, 2, 4}) {
        SCOPED_TRACE(channels);
        // 70 by 37 pixels in 32 by 16 tiles needs three tiles across and three down. The last
        // column of tiles holds only 6 image columns and the last row of tiles only 5 image rows,
        // so the padding must be dropped on reading. The even channel counts carry an alpha
        // sample, the odd one none.
        Page page = MakePage(70, 37, channels, channels % 2 ? ExtraSample::None : ExtraSample::AssociatedAlpha, 16);
        page.info.tiff.tileWidth = 32;
        page.info.tiff.tileHeight = 16;
        page.info.tiff.compression = COMPRESSION_LZW;
        ASSERT_FALSE(WritePages(FileFormat::Tiff, dir / "t.tif", {page}, {}, 3));
        const ReadBack back = ReadPages(dir / "t.tif", {}, 5);
        ASSERT_FALSE(back.error) << back.error.message;
        const ImageInfo& got = back.pages.at(0).info;
        EXPECT_EQ(got.tiff.tileWidth, 32u);
        EXPECT_EQ(got.tiff.tileHeight, 16u);
        // A tiled page reports 0 rows per strip; the tile size and the strip height are not both
        // set.
        EXPECT_EQ(got.tiff.rowsPerStrip, 0u);
        EXPECT_EQ(got.extra, page.info.extra);
        EXPECT_EQ(back.pages[0].pixels, page.pixels);
    }
}

// A file written with libtiff directly: RGB in three planes, in strips.
TEST(TiffLayout, SeparatePlanesAreInterleaved)
{
    TempDir dir;
    const std::string path = dir / "planes.tif";
    // With 3 rows to a strip, 7 rows make strips of 3, 3 and 1 in each plane, nine strips in the
    // file. Both values are constants known at compile time, which lets w size the row array
    // below.
    const std::uint32_t w = 9, h = 7;
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    ASSERT_TRUE(tif);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    // The layout tags are set before the first scanline, because libtiff fixes the strip layout
    // once image data is written.
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_SEPARATE);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 3);
    // The plane is the outer loop because libtiff fills a compressed strip from its first row
    // onwards. Going row by row through the planes would leave a strip half written and come back
    // to it later.
    for (int s = 0; s < 3; ++s)
        for (std::uint32_t y = 0; y < h; ++y) {
            std::uint8_t row[w];
            // The planes take separate value ranges, 0 to 68, 80 to 148 and 160 to 228, so swapped
            // planes cannot compare equal. The largest value, 160 + 60 + 8 = 228, still fits a
            // byte.
            for (std::uint32_t x = 0; x < w; ++x)
                row[x] = static_cast<std::uint8_t>(80 * s + 10 * y + x);
            ASSERT_EQ(TIFFWriteScanline(tif, row, y, static_cast<std::uint16_t>(s)), 1);
        }
    // Closing writes out the last strip and the directory, so it has to come before the file is
    // read.
    TIFFClose(tif);

    const ReadBack back = ReadPages(path);
    ASSERT_FALSE(back.error) << back.error.message;
    // The layout reports how the file stores the samples, while the pixels are handed over
    // interleaved whatever it says.
    EXPECT_EQ(back.pages.at(0).info.tiff.planar, PLANARCONFIG_SEPARATE);
    // For x = 1, y = 2, s = 2 the index is (2 * 9 + 1) * 3 + 2 = 59 and the value expected there
    // is 160 + 20 + 1 = 181.
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            for (int s = 0; s < 3; ++s)
                ASSERT_EQ(back.pages[0].pixels[(y * w + x) * 3 + s], 80 * s + 10 * y + x) << x << "," << y;
}

TEST(TiffLayout, EveryPageIsWrittenAndReadInTurn)
{
    TempDir dir;
    // The pages differ in size, channels and depth, so rows read with a neighbouring page's layout
    // would not match.
    std::vector<Page> pages = {MakePage(20, 10, 3, ExtraSample::None, 8, FileFormat::Tiff, 1),
                               MakePage(7, 31, 1, ExtraSample::None, 16, FileFormat::Tiff, 2),
                               MakePage(13, 3, 4, ExtraSample::UnassociatedAlpha, 8, FileFormat::Tiff, 3)};
    // Only the second page is given a resolution here and only the third EXIF data. The checks
    // after the loop then show that each stays with its own page, the first one's EXIF being
    // empty.
    pages[1].info.resolution = {300, 300, ResolutionUnit::Inch};
    pages[2].info.metadata.exif = SampleExif(false);
    ASSERT_FALSE(WritePages(FileFormat::Tiff, dir / "pages.tif", pages));
    const ReadBack back = ReadPages(dir / "pages.tif");
    ASSERT_FALSE(back.error) << back.error.message;
    EXPECT_EQ(back.pageCount, 3);
    ASSERT_EQ(back.pages.size(), 3u);
    for (std::size_t p = 0; p < 3; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(back.pages[p].info.width, pages[p].info.width);
        EXPECT_EQ(back.pages[p].info.bitsPerSample, pages[p].info.bitsPerSample);
        EXPECT_EQ(back.pages[p].pixels, pages[p].pixels);
    }
    EXPECT_EQ(back.pages[1].info.resolution, pages[1].info.resolution);
    EXPECT_TRUE(back.pages[0].info.metadata.exif.empty());
    EXPECT_EQ(back.pages[2].info.metadata.exif, SampleExif(false));

    // A newly opened reader already gives the total over all pages, before any row is read: 600 +
    // 434 + 156 = 1190 bytes, with two bytes a sample on the 16-bit page.
    auto opened = OpenImageReader(dir / "pages.tif");
    EXPECT_EQ(opened.reader->TotalRowBytes(), 20u * 10 * 3 + 7 * 31 * 2 + 13 * 3 * 4);
}

TEST(TiffLayout, PagesMayBeSkippedWithoutReadingTheirRows)
{
    TempDir dir;
    ASSERT_FALSE(WritePages(FileFormat::Tiff, dir / "p.tif",
                            {MakePage(4, 4, 1, ExtraSample::None, 8), MakePage(5, 5, 3, ExtraSample::None, 8)}));
    auto opened = OpenImageReader(dir / "p.tif");
    ASSERT_TRUE(opened.reader);
    // The first page's four rows are still unread here; moving on must drop them and start the
    // next page with all its own rows left.
    ASSERT_TRUE(opened.reader->NextPage());
    EXPECT_EQ(opened.reader->Info().width, 5u);
    EXPECT_EQ(opened.reader->RowsLeft(), 5u);
    // NextPage returns false both at the end and on failure, so the empty error is what shows that
    // the pages simply ran out.
    EXPECT_FALSE(opened.reader->NextPage());
    EXPECT_FALSE(opened.reader->Error());
}

TEST(TiffLayout, BigTiffWhenTheOutputMayPassFourGigabytes)
{
    TempDir dir;
    // The lambda is called on the spot, so the page can be filled in and still be const for all
    // the cases.
    const Page page = [] {
        Page p = MakePage(16, 16, 3, ExtraSample::None, 8);
        p.info.metadata.exif = SampleExif(false);
        p.info.metadata.icc = SampleIcc(false);
        return p;
    }();
    // At the growth of one half that the 3 GiB row allows for, 2 GiB comes to 3 GiB and still fits
    // a classic file. The last two rows show that an explicit choice wins over the size.
    const struct {
        BigTiff choice;
        std::uint64_t totalRowBytes;
        bool big;
    } cases[] = {
        {BigTiff::Auto, 0, false},
        {BigTiff::Auto, std::uint64_t{2} << 30, false},
        {BigTiff::Auto, std::uint64_t{3} << 30, true},  // LZW may make 4.5 GiB of 3
        {BigTiff::Always, 0, true},
        {BigTiff::Never, std::uint64_t{8} << 30, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.totalRowBytes);
        WriteOptions options;
        options.bigTiff = c.choice;
        // The total is only declared: the page itself holds 16 * 16 * 3 = 768 bytes, so no large
        // file is needed to test the choice.
        options.totalRowBytes = c.totalRowBytes;
        ASSERT_FALSE(WritePages(FileFormat::Tiff, dir / "b.tif", {page}, options));
        const Bytes bytes = ReadFileBytes(dir / "b.tif");
        // The version number follows the two byte-order letters: 42 for classic TIFF, 43 for
        // BigTIFF. Its low byte comes first only in a little-endian file, which the little-endian
        // EXIF sample gives.
        EXPECT_EQ(bytes.at(2), c.big ? 43 : 42);
        const ReadBack back = ReadPages(dir / "b.tif");
        ASSERT_FALSE(back.error) << back.error.message;
        EXPECT_EQ(back.pages.at(0).pixels, page.pixels);
        EXPECT_EQ(back.pages[0].info.metadata.icc, page.info.metadata.icc);
        // EXIF directories of a BigTIFF are not read back (they are written).
        if (!c.big) {
            EXPECT_EQ(back.pages[0].info.metadata.exif, page.info.metadata.exif);
        }
    }
}

TEST(TiffLayout, JpegInTiffIsWrittenAsDeflateUnlessAsked)
{
    TempDir dir;
    const ReadBack input = ReadPages(Data("quad-tile.jpg.tiff"));
    ASSERT_FALSE(input.error) << input.error.message;
    const Page& page = input.pages.at(0);
    // Without a JPEG input, the change of codec checked below would prove nothing.
    ASSERT_EQ(page.info.tiff.compression, COMPRESSION_JPEG);

    ASSERT_FALSE(WritePages(FileFormat::Tiff, dir / "deflate.tif", {page}));
    const ReadBack deflate = ReadPages(dir / "deflate.tif");
    ASSERT_FALSE(deflate.error) << deflate.error.message;
    EXPECT_EQ(deflate.pages.at(0).info.tiff.compression, COMPRESSION_ADOBE_DEFLATE);
    EXPECT_EQ(deflate.pages[0].info.tiff.tileWidth, page.info.tiff.tileWidth);
    // Deflate keeps the decoded JPEG samples exactly, so a plain copy adds no second loss, and
    // WritesLossily has to agree with that.
    EXPECT_EQ(deflate.pages[0].pixels, page.pixels);
    EXPECT_FALSE(WritesLossily(FileFormat::Tiff, page.info));

    WriteOptions asked;
    asked.tiffJpeg = true;
    EXPECT_TRUE(WritesLossily(FileFormat::Tiff, page.info, asked));
    ASSERT_FALSE(WritePages(FileFormat::Tiff, dir / "jpeg.tif", {page}, asked));
    const ReadBack jpeg = ReadPages(dir / "jpeg.tif");
    ASSERT_FALSE(jpeg.error) << jpeg.error.message;
    EXPECT_EQ(jpeg.pages.at(0).info.tiff.compression, COMPRESSION_JPEG);
    // Encoding as JPEG again alters samples, so the average difference is bounded instead of
    // asking for equality.
    EXPECT_LT(MeanAbsoluteError(jpeg.pages[0].pixels, page.pixels), 3.0);
}

TEST(TiffLayout, JpegInTiffStripsAreReadRowByRow)
{
    TempDir dir;
    for (int channels : {1, 3}) {
        SCOPED_TRACE(channels);
        // Once the strip height is rounded up to 16, the 37 rows fall into strips of 16, 16 and 5,
        // the last one ending inside a block.
        Page page = MakePage(50, 37, channels, ExtraSample::None, 8);
        page.info.tiff.compression = COMPRESSION_JPEG;
        page.info.tiff.rowsPerStrip = 13;  // written as 16: JPEG strips hold whole blocks
        WriteOptions asked;
        asked.tiffJpeg = true;
        ASSERT_FALSE(WritePages(FileFormat::Tiff, dir / "j.tif", {page}, asked));
        const ReadBack back = ReadPages(dir / "j.tif", {}, 3);
        ASSERT_FALSE(back.error) << back.error.message;
        EXPECT_EQ(back.pages.at(0).info.tiff.compression, COMPRESSION_JPEG);
        EXPECT_EQ(back.pages[0].info.tiff.rowsPerStrip, 16u);
        EXPECT_EQ(back.pages[0].info.channels, channels);
        EXPECT_LT(MeanAbsoluteError(back.pages[0].pixels, page.pixels), 4.0);
    }
}

// Rows passed over (as the screen measurement passes over those between
// its tiles) are not needed to read the later ones, whatever the strips'
// codec: the rows read after a skip are the rows a plain read gives.
TEST(TiffLayout, RowsPassedOverLeaveTheLaterRowsAsTheyAre)
{
    TempDir dir;
    // A tile width of 0 means strips; the one tiled case uses square 16-pixel tiles.
    const struct {
        FileFormat format;
        std::uint16_t compression;
        std::uint32_t tileWidth;
    } cases[] = {
        {FileFormat::Tiff, COMPRESSION_NONE, 0},
        {FileFormat::Tiff, COMPRESSION_LZW, 0},
        {FileFormat::Tiff, COMPRESSION_ADOBE_DEFLATE, 0},
        {FileFormat::Tiff, COMPRESSION_PACKBITS, 0},
        {FileFormat::Tiff, COMPRESSION_JPEG, 0},
        {FileFormat::Tiff, COMPRESSION_LZW, 16},
        {FileFormat::Png, 0, 0},
        {FileFormat::Jpeg, 0, 0},
    };
    // Skip this many rows, then read that many: within a strip, across
    // strips, none, and up to the end.
    const std::uint32_t steps[][2] = {{2, 1}, {5, 3}, {0, 2}, {1, 1}, {9, 4}, {3, 10}, {0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.format)) + " compression " + std::to_string(c.compression));
        Page page = MakePage(40, 42, 3, ExtraSample::None, 8, c.format);
        page.info.tiff.compression = c.compression;
        page.info.tiff.predictor = c.compression == COMPRESSION_ADOBE_DEFLATE ? 2 : 1;
        page.info.tiff.rowsPerStrip = 8;
        page.info.tiff.tileWidth = c.tileWidth;
        page.info.tiff.tileHeight = c.tileWidth;
        WriteOptions options;
        // Unless asked for, JPEG would be written as Deflate and the case would not test the JPEG
        // codec.
        options.tiffJpeg = c.compression == COMPRESSION_JPEG;
        const std::string path = dir / "skip";
        ASSERT_FALSE(WritePages(c.format, path, {page}, options));
        // A plain read is the reference, not page.pixels, because the JPEG cases do not give back
        // the exact samples written.
        const ReadBack whole = ReadPages(path);
        ASSERT_FALSE(whole.error) << whole.error.message;
        const Bytes& rows = whole.pages.at(0).pixels;

        auto opened = OpenImageReader(path);
        ASSERT_TRUE(opened.reader) << opened.error.message;
        ImageReader& reader = *opened.reader;
        const std::size_t rowBytes = reader.Info().RowBytes();
        std::uint32_t y = 0;
        for (const auto& [skip, read] : steps) {
            ASSERT_TRUE(reader.SkipRows(skip)) << reader.Error().message;
            y += skip;
            Bytes got(read * rowBytes);
            ASSERT_TRUE(reader.ReadRows(got.data(), read)) << reader.Error().message;
            ASSERT_EQ(got, Bytes(rows.begin() + y * rowBytes, rows.begin() + (y + read) * rowBytes)) << "row " << y;
            y += read;
        }
        ASSERT_EQ(reader.RowsLeft(), 0u);
        // Skipping past the last row is an error, unlike asking for a page after the last, so it
        // is tried once everything else has been checked.
        EXPECT_FALSE(reader.SkipRows(1));
        EXPECT_TRUE(reader.Error());
    }
}

TEST(TiffLayout, OrientationTextTagsAndByteOrderAreKept)
{
    TempDir dir;
    for (bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian);
        // 16-bit samples are stored in the file's byte order, so the same pixels must come back
        // from both kinds of file.
        Page page = MakePage(6, 5, 1, ExtraSample::None, 16);
        // The orientation is carried as a tag and not applied: the pixels compared below are not
        // turned.
        page.info.tiff.orientation = 6;
        page.info.tiff.texts = {{TIFFTAG_IMAGEDESCRIPTION, "Harbour, plate 3"},
                                {TIFFTAG_ARTIST, "A. Scanner"},
                                {TIFFTAG_COPYRIGHT, "Public domain"}};
        page.info.metadata.exif = SampleExif(bigEndian);
        page.info.metadata.xmp = SampleXmp();
        page.info.metadata.iptc = SampleIptc();
        ASSERT_FALSE(WritePages(FileFormat::Tiff, dir / "o.tif", {page}));
        // No byte order is set on the page itself; the file takes that of its EXIF block, "MM" or
        // "II".
        EXPECT_EQ(ReadFileBytes(dir / "o.tif").at(0), bigEndian ? 'M' : 'I');
        const ReadBack back = ReadPages(dir / "o.tif");
        ASSERT_FALSE(back.error) << back.error.message;
        const ImageInfo& got = back.pages.at(0).info;
        EXPECT_EQ(got.tiff.orientation, 6);
        EXPECT_EQ(got.tiff.texts, page.info.tiff.texts);
        EXPECT_EQ(got.metadata.exif, page.info.metadata.exif);
        EXPECT_EQ(got.metadata.xmp, page.info.metadata.xmp);
        EXPECT_EQ(got.metadata.iptc, page.info.metadata.iptc);
        EXPECT_EQ(back.pages[0].pixels, page.pixels);
    }
}

}  // namespace
}  // namespace formats::test
