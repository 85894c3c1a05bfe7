// Writing a page in another format than it came from: what is kept, and
// the list of what cannot be, for the caller's warning.
#include <gtest/gtest.h>
#include <tiffio.h>

#include "tests/formats/FormatsTestSupport.h"
#include "tests/support/TempDir.h"

namespace formats::test {
namespace {

// A 16-bit RGBA TIFF page with every kind of metadata a TIFF holds.
Page RichTiffPage()
{
    // Alpha and 16 bits are chosen so that a JPEG or BMP output has something to lose in both
    // respects, while PNG can keep them.
    Page page = MakePage(12, 8, 4, ExtraSample::UnassociatedAlpha, 16, FileFormat::Tiff);
    page.info.resolution = {600, 600, ResolutionUnit::Inch};
    // Filled by position: ICC, EXIF, XMP, IPTC, and a last member left empty.
    page.info.metadata = {SampleIcc(false), SampleExif(false), SampleXmp(), SampleIptc(), {}};
    // Any value but 1, the TIFF default, would do to give the page an orientation that other
    // formats cannot keep.
    page.info.tiff.orientation = 8;
    page.info.tiff.texts = {{TIFFTAG_ARTIST, "A. Scanner"}};
    return page;
}

// Compares the reported losses with full lists, so a loss too many fails just as one too few does.
// Writing to the page's own format must report nothing.
TEST(CrossFormat, WhatEachOutputCannotKeep)
{
    const Page tiff = RichTiffPage();
    Page png = MakePage(4, 4, 2, ExtraSample::UnassociatedAlpha, 8, FileFormat::Png);
    png.info.png.texts = {{"Title", "x", "", "", -1}};
    png.info.png.chunks = {PngChunk{{'g', 'A', 'M', 'A'}, {0, 0, 0xB1, 0x8F}}};
    // The other variant of the sample from the one the TIFF page uses. This one makes the TIFF
    // output report main-image tags and a thumbnail as lost.
    png.info.metadata.exif = SampleExif(true);
    using V = std::vector<std::string>;
    const struct {
        const char* what;
        // A reference, so the cases share the two pages above and must not outlive them.
        const Page& page;
        FileFormat output;
        // The number of pages the caller has to write. Three are no loss in a TIFF, while two make
        // a PNG report the pages after the first.
        int pages;
        // Vectors compare element by element, so the order of the messages is part of what is
        // tested.
        V lost;
    } cases[] = {
        {"TIFF to TIFF", tiff, FileFormat::Tiff, 3, {}},
        {"TIFF to PNG",
         tiff,
         FileFormat::Png,
         2,
         {"pages after the first", "the IPTC data and Photoshop resources",
          "the TIFF text tags (description, artist, copyright, ...)", "the TIFF Orientation tag"}},
        {"TIFF to JPEG",
         tiff,
         FileFormat::Jpeg,
         1,
         {"the alpha channel", "16-bit depth (written as 8-bit)",
          "the TIFF text tags (description, artist, copyright, ...)", "the TIFF Orientation tag"}},
        {"TIFF to BMP",
         tiff,
         FileFormat::Bmp,
         1,
         {"the alpha channel", "16-bit depth (written as 8-bit)", "the resolution", "the ICC profile", "the EXIF data",
          "the XMP data", "the IPTC data and Photoshop resources",
          "the TIFF text tags (description, artist, copyright, ...)", "the TIFF Orientation tag"}},
        {"PNG to PNG", png, FileFormat::Png, 1, {}},
        {"PNG to TIFF",
         png,
         FileFormat::Tiff,
         1,
         {"the EXIF data's main-image tags and thumbnail (its EXIF and GPS tags are kept)", "the PNG text chunks",
          "the PNG gamma, colour and private chunks"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WhatCannotBeKept(c.output, c.page.info, c.pages), c.lost) << c.what;
}

// Carries the TIFF page through PNG and JPEG and back into TIFF, checking at each stage what the
// format has room for.
TEST(CrossFormat, WhatFitsIsCopied)
{
    TempDir dir;
    const Page tiff = RichTiffPage();
    for (FileFormat output : {FileFormat::Png, FileFormat::Jpeg}) {
        SCOPED_TRACE(FormatName(output));
        const std::string path = dir / ("x" + std::string(DefaultExtension(output)));
        ASSERT_FALSE(WritePages(output, path, {tiff}));
        const ReadBack back = ReadPages(path);
        ASSERT_FALSE(back.error) << back.error.message;
        const ImageInfo& got = back.pages.at(0).info;
        EXPECT_EQ(got.metadata.icc, tiff.info.metadata.icc);
        EXPECT_EQ(got.metadata.exif, tiff.info.metadata.exif);
        EXPECT_EQ(got.metadata.xmp, tiff.info.metadata.xmp);
        // Matches the lists of the test above: the IPTC data is named as lost for PNG but not for
        // JPEG.
        EXPECT_EQ(got.metadata.iptc, output == FileFormat::Jpeg ? tiff.info.metadata.iptc : Bytes{});
        EXPECT_EQ(got.channels, output == FileFormat::Png ? 4 : 3);
        EXPECT_EQ(got.bitsPerSample, output == FileFormat::Png ? 16 : 8);
        // PNG counts whole pixels per metre: 600 per inch is 23622.05, stored as 23622. That reads
        // as 236.22 per centimetre, and times 2.54 gives 599.9988, hence the tolerance.
        EXPECT_NEAR(got.resolution.unit == ResolutionUnit::Inch ? got.resolution.x : got.resolution.x * 2.54, 600,
                    0.01);
        EXPECT_EQ(got.resolution.unit, output == FileFormat::Png ? ResolutionUnit::Centimetre : ResolutionUnit::Inch);

        // And back into TIFF: the EXIF and XMP come home unchanged.
        ASSERT_FALSE(WritePages(FileFormat::Tiff, dir / "back.tif", {back.pages[0]}));
        const ReadBack home = ReadPages(dir / "back.tif");
        ASSERT_FALSE(home.error) << home.error.message;
        // IPTC is not compared here, as it is already gone on the way through PNG.
        EXPECT_EQ(home.pages.at(0).info.metadata.exif, tiff.info.metadata.exif);
        EXPECT_EQ(home.pages[0].info.metadata.xmp, tiff.info.metadata.xmp);
        EXPECT_EQ(home.pages[0].info.metadata.icc, tiff.info.metadata.icc);
    }
}

// A fourth channel of unspecified meaning must not turn into transparency: the PNG is expected
// with three channels and the colours untouched.
TEST(CrossFormat, AnExtraSampleThatIsNotAlphaStaysOutOfAPng)
{
    TempDir dir;
    const Page page = MakePage(5, 3, 4, ExtraSample::Unspecified, 8, FileFormat::Tiff);
    ASSERT_FALSE(WritePages(FileFormat::Png, dir / "e.png", {page}));
    const ReadBack back = ReadPages(dir / "e.png");
    ASSERT_FALSE(back.error);
    ASSERT_EQ(back.pages.at(0).info.channels, 3);
    // The 15 is 5 x 3 pixels. The strides differ because the source keeps its extra sample: for
    // pixel 2, channel 1, output sample 7 is compared with source sample 9.
    for (std::size_t i = 0; i < 15; ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(back.pages[0].pixels[3 * i + c], page.pixels[4 * i + c]);
}

TEST(CrossFormat, JpegDensityFromOtherUnits)
{
    TempDir dir;
    Page page = MakePage(8, 8, 1, ExtraSample::None, 8, FileFormat::Png);
    // Times 2.54 this is 599.9988, so a writer that cut off the fraction instead of rounding would
    // give 599 and fail.
    page.info.resolution = {236.22, 236.22, ResolutionUnit::Centimetre};  // a PNG's 600 dpi
    ASSERT_FALSE(WritePages(FileFormat::Jpeg, dir / "d.jpg", {page}));
    const ReadBack back = ReadPages(dir / "d.jpg");
    // JFIF counts whole dots: 236.22 per centimetre is written as 600 per inch.
    EXPECT_EQ(back.pages.at(0).info.resolution, (Resolution{600, 600, ResolutionUnit::Inch}));
}

}  // namespace
}  // namespace formats::test
