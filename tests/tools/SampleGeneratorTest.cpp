// The sample generator as a whole: page sizes from millimetres, the same
// files for the same seed, the promised content, and the executable.
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>

#include "tests/support/RunCommand.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestBmp.h"
#include "tests/tools/SampleTestSupport.h"
#include "tools/sample/Scene.h"

namespace {

struct PageSize {
    double mm, dpi;
    std::int32_t pixels;
};

TEST(PixelsFromMm, RoundsToTheNearestPixel)
{
    // mm / 25.4 * dpi, worked out by hand.
    const PageSize cases[] = {
        {210, 600, 4961},                  // 4960.63: A4 width
        {297, 600, 7016},                  // 7015.75: A4 height
        {105, 600, 2480},                  // 2480.31
        {148, 300, 1748},                  // 1748.03
        {25.4, 300, 300}, {12.7, 75, 38},  // 37.5 rounds away from zero
        {0.1, 300, 1},                     // 1.18
    };
    for (const PageSize& c : cases)
        EXPECT_EQ(PixelsFromMm(c.mm, c.dpi), c.pixels) << c.mm << " mm at " << c.dpi << " dpi";
}

struct Sample {
    RowsInMemory original, scan;
};

// Makes both pictures in memory, 354 x 283 pixels (354.33 and 283.46 before rounding). The seed
// goes in twice, to the settings and to the scene, so a caller compares the whole result of one
// seed.
Sample MakeSample(std::uint64_t seed)
{
    SampleSettings settings;
    settings.raster = Raster::FromMm(30, 24, 300);
    settings.seed = seed;
    Sample sample;
    GenerateSample(settings, Scene(settings.raster, seed), &sample.original, sample.scan);
    return sample;
}

TEST(SampleGenerator, SameSeedSameFilesOtherSeedOtherPicture)
{
    const Sample first = MakeSample(7);
    const Sample again = MakeSample(7);
    const Sample other = MakeSample(8);
    // Height is checked before Width because Width reads the first stored row, which must exist.
    // The checks also keep the comparisons below from passing on two empty pictures.
    ASSERT_EQ(first.original.Height(), PixelsFromMm(24, 300));
    ASSERT_EQ(first.original.Width(), PixelsFromMm(30, 300));
    EXPECT_TRUE(first.original.stored == again.original.stored);
    EXPECT_TRUE(first.scan.stored == again.scan.stored);
    EXPECT_FALSE(first.original.stored == other.original.stored);
    EXPECT_FALSE(first.scan.stored == other.scan.stored);
    // Even with one seed and one size, the scan must not be a plain copy of the original.
    EXPECT_FALSE(first.original.stored == first.scan.stored);
}

// The scene drawn straight from its rows, at a low resolution.
class SceneContent : public ::testing::Test {
protected:
    static constexpr double WidthMm = 105, HeightMm = 148, Dpi = 100;

    // Scene and row buffer are both built from raster_, and the buffer gets exactly one page width
    // of pixels.
    SceneContent() : raster_(Raster::FromMm(WidthMm, HeightMm, Dpi)), scene_(raster_, 1), row_(raster_.width) {}

    // Draws the row holding the height yMm, measured down from the top of the page. The result
    // refers to the one shared buffer, so the next call overwrites it; copy a row to compare it
    // with another.
    const std::vector<Rgb>& RowAtMm(double yMm)
    {
        scene_.Row(static_cast<int>(yMm / raster_.PitchMm()), row_);
        return row_;
    }
    int ColumnAtMm(double xMm) const { return static_cast<int>(xMm / raster_.PitchMm()); }

    // Members are initialised in the order they are declared, so raster_ must stay ahead of scene_
    // and row_, which read it.
    Raster raster_;
    Scene scene_;
    std::vector<Rgb> row_;
    Scene::Layout layout_ = Scene::LayoutFor(WidthMm, HeightMm);
};

TEST_F(SceneContent, GreyRampRunsFromBlackToWhite)
{
    // The ramps panel holds the step wedge, the smooth ramp and the hues, in thirds.
    const RectMm& ramps = layout_.ramps;
    // Half the panel's height falls in the second of its three bands, the smooth ramp.
    const auto& row = RowAtMm(ramps.top + ramps.Height() / 2);
    // ColumnAtMm rounds down, so a panel edge inside a pixel gives a column that lies partly
    // outside. One step inward at each end keeps both columns within the ramp.
    const int first = ColumnAtMm(ramps.left) + 1, last = ColumnAtMm(ramps.right) - 1;
    EXPECT_LT(row[first].g, 0.02f);
    EXPECT_GT(row[last].g, 0.98f);
    // Neighbours may be equal, since the ramp need only never fall. The loop stops before last
    // because it reads column x + 1.
    for (int x = first; x < last; ++x) {
        ASSERT_LE(row[x].g, row[x + 1].g) << "at column " << x;
        ASSERT_EQ(row[x].r, row[x].g);
        ASSERT_EQ(row[x].b, row[x].g);
    }
}

// Takes one row per millimetre, about one in four at 100 dpi, and sorts pixels by luma with the
// Rec. 601 weights. Tones between the bands, such as 0.3 or 0.8, count in none of them.
TEST_F(SceneContent, LandscapeHoldsDarkMiddleAndLightTones)
{
    const RectMm& land = layout_.landscape;
    int dark = 0, middle = 0, light = 0;
    for (double y = land.top + 0.5; y < land.bottom; y += 1.0)
        for (const Rgb& p : RowAtMm(y)) {
            const double luma = 0.299 * p.r + 0.587 * p.g + 0.114 * p.b;
            dark += luma < 0.15;
            middle += luma > 0.4 && luma < 0.7;
            light += luma > 0.85;
        }
    // These are absolute pixel counts, so they depend on the resolution and on the 1 mm step: a
    // change to either calls for new limits.
    EXPECT_GT(dark, 100);
    EXPECT_GT(middle, 1000);
    EXPECT_GT(light, 100);
}

// Looks at the top 20 mm of the panel and the left 60 % of its width. Each pixel falls into one
// class: below 0.1 is ink, exactly 1 is paper, and what lies between is edge. The exact comparison
// relies on paper being pure white; a slight tint would count all of it as edge.
TEST_F(SceneContent, TextIsInkOnPaperWithAntialiasedEdges)
{
    const RectMm& text = layout_.text;
    int ink = 0, paper = 0, edge = 0;
    for (double y = text.top; y < text.top + 20; y += raster_.PitchMm())
        for (int x = ColumnAtMm(text.left) + 1; x < ColumnAtMm(text.left + text.Width() * 0.6); ++x) {
            const float g = RowAtMm(y)[x].g;
            ink += g < 0.1f;
            paper += g == 1.0f;
            edge += g >= 0.1f && g < 1.0f;
        }
    EXPECT_GT(ink, 200);
    EXPECT_GT(paper, ink);
    EXPECT_GT(edge, 100);
}

TEST(SampleExecutable, WritesBothPicturesAtTheAskedSize)
{
    // 25.4 mm is one inch and 12.7 mm half an inch, so 200 dpi gives exactly 200 x 100 pixels with
    // no rounding in play.
    TempDir dir;
    const CommandResult result =
        RunCommand({TESSARO_SAMPLE, "--width-mm", "25.4", "--height-mm", "12.7", "--dpi", "200", "--seed", "3",
                    "--original", dir / "o.bmp", "--scan", dir / "s.bmp", "--quiet"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "");
    const TestImage original = DecodeBmp(ReadFileBytes(dir / "o.bmp"));
    const TestImage scan = DecodeBmp(ReadFileBytes(dir / "s.bmp"));
    EXPECT_EQ(original.width, 200);
    EXPECT_EQ(original.height, 100);  // bottom-up
    EXPECT_EQ(scan.width, 200);
    EXPECT_EQ(scan.height, 100);
    EXPECT_NE(original.pixels, scan.pixels);
}

TEST(SampleExecutable, LayoutNamesFourPartsInsideThePageAndMakesNoFile)
{
    TempDir dir;
    // The program runs inside the empty folder, so a picture written under a relative default name
    // would show up there and fail the check.
    CommandOptions inDir;
    inDir.workingDirectory = dir.path().string();
    const CommandResult result =
        RunCommand({TESSARO_SAMPLE, "--layout", "--width-mm", "105", "--height-mm", "148", "--dpi", "300"}, inDir);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    std::istringstream lines(result.out);
    const char* names[] = {"ramps", "landscape", "lines", "text"};
    // Starting at 0 makes the first part begin below the top row; after that each part must leave
    // at least one row free beneath the one before.
    int bottomOfLast = 0;
    for (const char* name : names) {
        std::string got;
        int left, top, width, height;
        // A failed read must end the test, since the numbers after it would be left unset.
        ASSERT_TRUE(lines >> got >> left >> top >> width >> height) << result.out;
        EXPECT_EQ(got, name);
        // 4 mm margins are 47 pixels at 300 dpi; parts stack down the page.
        EXPECT_EQ(left, 47);
        // 105 mm at 300 dpi is 1240.16, so 1240 pixels, and 148 mm is 1748.03, so 1748. With 47
        // off each side, each part spans columns 47 to 1193.
        EXPECT_EQ(left + width, 1240 - 47);
        EXPECT_GT(top, bottomOfLast);
        bottomOfLast = top + height;
    }
    EXPECT_LE(bottomOfLast, 1748 - 47);
}

TEST(SampleExecutable, RefusesBadOptionsAndUnwritableFiles)
{
    TempDir dir;
    // The cases cover values out of range, text that is no number, an option without its value,
    // one file named for both pictures, a stray argument and an unknown option. Each must exit
    // with 2, the code for misuse, while a failure in writing gives 1.
    const std::vector<std::vector<std::string>> usageErrors = {
        {"--dpi", "10"},    {"--lpi", "abc"},    {"--width-mm", "0"},
        {"--seed", "-1"},   {"--noise"},         {"--original", "same.bmp", "--scan", "same.bmp"},
        {"stray-argument"}, {"--colour", "red"},
    };
    for (const auto& args : usageErrors) {
        std::vector<std::string> argv = {TESSARO_SAMPLE};
        argv.insert(argv.end(), args.begin(), args.end());
        CommandOptions inDir;
        inDir.workingDirectory = dir.path().string();
        const CommandResult result = RunCommand(argv, inDir);
        EXPECT_EQ(result.exitCode, 2) << args.front();
        EXPECT_NE(result.err.find("tessaro-sample: "), std::string::npos) << args.front();
    }
    // All the runs share this folder, so one check shows that none of them left a file behind.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));

    // The original could be written, but the scan's folder does not exist. The run must fail as a
    // whole, name the path at fault and leave no original without its scan.
    const CommandResult unwritable = RunCommand({TESSARO_SAMPLE, "--width-mm", "10", "--height-mm", "10", "--original",
                                                 dir / "o.bmp", "--scan", dir / "missing/s.bmp"});
    EXPECT_EQ(unwritable.exitCode, 1);
    EXPECT_NE(unwritable.err.find("missing/s.bmp"), std::string::npos) << unwritable.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "o.bmp"));
}

}  // namespace
