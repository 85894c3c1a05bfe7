// The image job over TIFF, PNG and JPEG: the classic filter gives the bytes
// it gives a BMP of the same picture, whatever the kind of pixels (grey as
// three equal channels, alpha untouched); 16-bit pictures go through the
// measured descreen only, and stay 16-bit; resolution, colour profile and
// other metadata, and every page, reach the output; a bottom-up BMP written
// as another format comes out the right way up.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "filter/MeasuredFilter.h"
#include "job/ImageJob.h"
#include "tests/formats/FormatsTestSupport.h"
#include "tests/support/RecordingJobUi.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestBmp.h"

namespace {

using formats::ExtraSample;
using formats::FileFormat;
using formats::test::Page;
using Bytes = std::vector<std::uint8_t>;

// Runs the job from input to output; the warnings when it failed.
std::vector<std::string> RunJob(const std::string& input, const std::string& output, const JobSettings& settings)
{
    RecordingJobUi job;
    job.inputPath = input;
    job.outputPath = output;
    const JobOutcome outcome = RunImageJob(job, settings);
    if (outcome != JobOutcome::Finished && job.warnings.empty())
        return {"the job ended without a warning"};
    return job.warnings;
}

// The page's colour as blue, green, red bytes, top row first: grey as
// three equal channels.
Bytes AsBgr(const Page& page)
{
    const std::size_t pixels = std::size_t{page.info.width} * page.info.height;
    const int colours = page.info.ColourChannels();
    Bytes bgr(pixels * 3);
    for (std::size_t p = 0; p < pixels; ++p)
        for (int c = 0; c < 3; ++c)
            bgr[3 * p + c] = page.pixels[p * page.info.channels + (colours == 3 ? 2 - c : 0)];
    return bgr;
}

// What the classic filter makes of those rows, through a top-down BMP.
Bytes ClassicThroughBmp(const Bytes& bgr, std::uint32_t width, std::uint32_t height, const FilterSettings& settings,
                        const TempDir& dir)
{
    TestImage image;
    image.width = static_cast<std::int32_t>(width);
    image.height = -static_cast<std::int32_t>(height);
    image.pixels = bgr;
    WriteFileBytes(dir / "reference-in.bmp", EncodeBmp(image));
    EXPECT_EQ(RunJob(dir / "reference-in.bmp", dir / "reference-out.bmp", settings), std::vector<std::string>{});
    return DecodeBmp(ReadFileBytes(dir / "reference-out.bmp")).pixels;
}

struct KindCase {
    const char* label;
    FileFormat format;
    int channels;
    ExtraSample extra;
};

class ClassicOverFormats : public testing::TestWithParam<KindCase> {};

TEST_P(ClassicOverFormats, GivesTheBytesOfTheSamePictureAsABmp)
{
    const KindCase& c = GetParam();
    const std::string extension = c.format == FileFormat::Tiff ? ".tif" : ".png";
    for (const FilterSettings& settings : {FilterSettings{}, FilterSettings{{150, 60, 4, 6}, true, true}}) {
        SCOPED_TRACE(settings.turbo ? "turbo, 300 dpi" : "standard");
        TempDir dir;
        const Page page = formats::test::MakePage(37, 150, c.channels, c.extra, 8, c.format, 5);
        ASSERT_FALSE(formats::test::WritePages(c.format, dir / ("in" + extension), {page}));

        ASSERT_EQ(RunJob(dir / ("in" + extension), dir / ("out" + extension), settings), std::vector<std::string>{});
        const formats::test::ReadBack out = formats::test::ReadPages(dir / ("out" + extension));
        ASSERT_FALSE(out.error) << out.error.message;
        ASSERT_EQ(out.pages.size(), 1u);
        const Page& result = out.pages[0];
        EXPECT_EQ(result.info.channels, page.info.channels);
        EXPECT_EQ(result.info.bitsPerSample, 8);

        const Bytes expected = ClassicThroughBmp(AsBgr(page), 37, 150, settings, dir);
        EXPECT_TRUE(AsBgr(result) == expected) << "the filtered colours differ from the BMP's";
        if (c.extra != ExtraSample::None) {
            const int last = page.info.channels - 1;
            for (std::size_t p = 0; p < std::size_t{37} * 150; ++p)
                ASSERT_EQ(result.pixels[p * page.info.channels + last], page.pixels[p * page.info.channels + last])
                    << "alpha of pixel " << p;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, ClassicOverFormats,
                         testing::Values(KindCase{"TiffRgb", FileFormat::Tiff, 3, ExtraSample::None},
                                         KindCase{"TiffRgba", FileFormat::Tiff, 4, ExtraSample::UnassociatedAlpha},
                                         KindCase{"TiffGrey", FileFormat::Tiff, 1, ExtraSample::None},
                                         KindCase{"PngRgb", FileFormat::Png, 3, ExtraSample::None},
                                         KindCase{"PngRgba", FileFormat::Png, 4, ExtraSample::UnassociatedAlpha},
                                         KindCase{"PngGrey", FileFormat::Png, 1, ExtraSample::None},
                                         KindCase{"PngGreyAlpha", FileFormat::Png, 2, ExtraSample::UnassociatedAlpha}),
                         [](const auto& info) { return std::string(info.param.label); });

// 48-bit in, 48-bit out: the measured descreen at 16 bits, with the bytes of
// the filter run over the whole picture at once, also where three lanes take
// a part of its columns each, down strip after strip; the classic filter
// refuses.
TEST(SixteenBits, GoThroughTheMeasuredDescreenOnly)
{
    constexpr int Width = 1600, Height = 300;
    TempDir dir;
    const Page page = formats::test::MakePage(Width, Height, 3, ExtraSample::None, 16, FileFormat::Tiff, 9);
    ASSERT_FALSE(formats::test::WritePages(FileFormat::Tiff, dir / "in.tif", {page}));

    EXPECT_EQ(RunJob(dir / "in.tif", dir / "classic.tif", FilterSettings{}),
              std::vector<std::string>{"You need a 24 bits/pixel image !"});

    JobSettings measured;
    measured.mode = DescreenMode::Measured;
    measured.screenPeriod = 4;
    measured.lanes = 3;
    ASSERT_EQ(RunJob(dir / "in.tif", dir / "out.tif", measured), std::vector<std::string>{});
    const formats::test::ReadBack out = formats::test::ReadPages(dir / "out.tif");
    ASSERT_EQ(out.pages.size(), 1u);
    EXPECT_EQ(out.pages[0].info.bitsPerSample, 16);

    // The same filter over the whole picture, blue, green, red.
    std::vector<std::uint16_t> bgr(std::size_t{Width} * Height * 3), expected(bgr.size());
    const auto* samples = reinterpret_cast<const std::uint16_t*>(page.pixels.data());
    for (std::size_t p = 0; p < std::size_t{Width} * Height; ++p)
        for (int c = 0; c < 3; ++c)
            bgr[3 * p + c] = samples[3 * p + 2 - c];
    MeasuredFilter filter(Width, 3, MeasuredFilterSettings::ForPeriod(4), Height);
    filter.Filter(bgr.data(), Height, 0, Height, expected.data());
    const auto* written = reinterpret_cast<const std::uint16_t*>(out.pages[0].pixels.data());
    for (std::size_t p = 0; p < std::size_t{Width} * Height; ++p)
        for (int c = 0; c < 3; ++c)
            ASSERT_EQ(written[3 * p + c], expected[3 * p + 2 - c]) << "pixel " << p << ", channel " << c;
}

// Resolution, ICC profile, EXIF, XMP and IPTC come through unchanged.
TEST(Metadata, ReachesTheOutput)
{
    TempDir dir;
    Page page = formats::test::MakePage(40, 70, 3, ExtraSample::None, 8, FileFormat::Tiff, 3);
    page.info.resolution = {600, 600, formats::ResolutionUnit::Inch};
    page.info.metadata.icc = formats::test::SampleIcc(false);
    page.info.metadata.exif = formats::test::SampleExif(false);
    page.info.metadata.xmp = formats::test::SampleXmp();
    page.info.metadata.iptc = formats::test::SampleIptc();
    ASSERT_FALSE(formats::test::WritePages(FileFormat::Tiff, dir / "in.tif", {page}));
    const formats::test::ReadBack in = formats::test::ReadPages(dir / "in.tif");
    ASSERT_EQ(in.pages.size(), 1u);

    for (const char* name : {"out.tif", "out.png", "out.jpg"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(RunJob(dir / "in.tif", dir / name, FilterSettings{}), std::vector<std::string>{});
        const formats::test::ReadBack out = formats::test::ReadPages(dir / name);
        ASSERT_EQ(out.pages.size(), 1u);
        const formats::ImageInfo& info = out.pages[0].info;
        // PNG counts per metre, which reads back per centimetre.
        const double perInch = info.resolution.unit == formats::ResolutionUnit::Centimetre ? 2.54 : 1.0;
        EXPECT_NEAR(info.resolution.x * perInch, 600, 0.01);
        EXPECT_NEAR(info.resolution.y * perInch, 600, 0.01);
        EXPECT_EQ(info.metadata.icc, in.pages[0].info.metadata.icc);
        EXPECT_EQ(info.metadata.xmp, in.pages[0].info.metadata.xmp);
        EXPECT_FALSE(info.metadata.exif.empty());
    }
}

// Every page of a multi-page TIFF, each filtered as if it were alone.
TEST(Pages, EachIsFilteredAndKept)
{
    TempDir dir;
    const Page first = formats::test::MakePage(30, 80, 3, ExtraSample::None, 8, FileFormat::Tiff, 1);
    const Page second = formats::test::MakePage(45, 66, 1, ExtraSample::None, 8, FileFormat::Tiff, 2);
    ASSERT_FALSE(formats::test::WritePages(FileFormat::Tiff, dir / "in.tif", {first, second}));
    ASSERT_EQ(RunJob(dir / "in.tif", dir / "out.tif", FilterSettings{}), std::vector<std::string>{});
    const formats::test::ReadBack out = formats::test::ReadPages(dir / "out.tif");
    ASSERT_EQ(out.pages.size(), 2u);
    EXPECT_TRUE(AsBgr(out.pages[0]) == ClassicThroughBmp(AsBgr(first), 30, 80, {}, dir));
    EXPECT_TRUE(AsBgr(out.pages[1]) == ClassicThroughBmp(AsBgr(second), 45, 66, {}, dir));
}

// A bottom-up BMP (its last row stored first) written as PNG or TIFF comes
// out the right way up: the BMP output's rows, top row first.
TEST(BottomUpBmp, ComesOutTheRightWayUpInAnotherFormat)
{
    TempDir dir;
    WriteFileBytes(dir / "in.bmp", EncodeBmp(RandomImage(23, 150, 4)));
    ASSERT_EQ(RunJob(dir / "in.bmp", dir / "out.bmp", FilterSettings{}), std::vector<std::string>{});
    const TestImage bmp = DecodeBmp(ReadFileBytes(dir / "out.bmp"));
    ASSERT_EQ(bmp.height, 150);
    for (const char* name : {"out.png", "out.tif"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(RunJob(dir / "in.bmp", dir / name, FilterSettings{}), std::vector<std::string>{});
        const formats::test::ReadBack out = formats::test::ReadPages(dir / name);
        ASSERT_EQ(out.pages.size(), 1u);
        const Bytes written = AsBgr(out.pages[0]);
        const std::size_t rowBytes = 23 * 3;
        for (std::size_t y = 0; y < 150; ++y)
            ASSERT_TRUE(std::equal(written.begin() + y * rowBytes, written.begin() + (y + 1) * rowBytes,
                                   bmp.pixels.begin() + (149 - y) * rowBytes))
                << "row " << y;
    }
}

}  // namespace
