// The harness's file-to-file run, two passes over a BMP in its stored
// order as the image job will make them, gives the bytes of the whole
// picture filtered in memory.
#include <gtest/gtest.h>

#include "tests/descreen/DescreenTestSupport.h"
#include "tests/support/RunCommand.h"
#include "tests/support/TempDir.h"
#include "tools/descreen/RgbImageFile.h"
#include "tools/descreen/StreamRun.h"
#include "tools/measure/ReadRgbImage.h"

namespace {

TEST(StreamRun, FileToFileGivesTheBytesOfThePictureInMemory)
{
    SampleSettings settings;
    settings.raster = Raster::FromMm(20, 25, 600);
    settings.seed = 5;
    const GeneratedPage page = MakePage(settings, false);
    TempDir dir;
    WriteRgbImage(page.scan, dir / "scan.bmp");
    LabOptions options;
    options.stripRows = 50;
    const StreamResult streamed = StreamMeasuredDescreen(dir / "scan.bmp", dir / "out.bmp", options);
    const LabResult inMemory = RunMeasuredDescreen(page.scan, options);
    ASSERT_TRUE(streamed.estimate.found);
    EXPECT_EQ(DescribeEstimate(streamed.estimate), DescribeEstimate(inMemory.estimate));
    EXPECT_TRUE(ReadRgbImage(dir / "out.bmp").samples == inMemory.image.samples);
}

TEST(StreamRun, BadScreenPeriodsAreUsageErrors)
{
    SampleSettings settings;
    settings.raster = Raster::FromMm(10, 10, 300);
    TempDir dir;
    WriteRgbImage(MakePage(settings, false).scan, dir / "scan.bmp");
    for (const char* period : {"0", "1.4", "64.5", "-4", "nan", "inf", "four", ""}) {
        const CommandResult result =
            RunCommand({TESSARO_DESCREEN_LAB, "--screen-period", period, dir / "scan.bmp", dir / "out.bmp"});
        EXPECT_EQ(result.exitCode, 2) << "--screen-period '" << period << "'";
    }
    const CommandResult good =
        RunCommand({TESSARO_DESCREEN_LAB, "--screen-period", "4.2", "--verbose", dir / "scan.bmp", dir / "out.bmp"});
    EXPECT_EQ(good.exitCode, 0) << good.err;
    // 0.45 of the period, 1.89, less the scanner's 0.75 as squares: sqrt(1.89^2 - 0.75^2) = 1.73;
    // the boxes nearest that (variance 3.01) are 1, 1, 2: 2/3 + 2/3 + 2 = 3.33, deviation 1.83.
    EXPECT_NE(good.out.find("filter: deviation 1.83 px, boxes of radius 1, 1, 2"), std::string::npos) << good.out;
}

}  // namespace
