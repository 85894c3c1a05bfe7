// tessaro-sample's options: what each one sets, and the defaults.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tools/sample/SampleOptions.h"

namespace {

// Builds an argument vector as main would get it: the program name, the arguments, then a null
// pointer that argc does not count. The pointers lead into args, Parse's own copy, so they are
// valid only until Parse returns.
ParsedSampleCommand Parse(std::vector<std::string> args)
{
    // The name goes in before any pointer is taken, because inserting can move the strings and
    // leave earlier pointers dangling.
    args.insert(args.begin(), "tessaro-sample");
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    return ParseSampleCommandLine(static_cast<int>(args.size()), argv.data());
}

TEST(SampleCommandLine, DefaultsMakeAnA6ScanAt600Dpi)
{
    const ParsedSampleCommand command = Parse({});
    ASSERT_EQ(command.kind, SampleCommand::Run) << command.error;
    const SampleSettings& settings = command.options.settings;
    EXPECT_EQ(settings.raster.width, 2480);   // 105 mm
    EXPECT_EQ(settings.raster.height, 3496);  // 148 mm
    EXPECT_EQ(settings.raster.dpi, 600);
    EXPECT_EQ(settings.linesPerInch, 150);
    EXPECT_EQ(settings.seed, 1u);
    EXPECT_EQ(command.options.original, "sample-original.bmp");
    EXPECT_EQ(command.options.scan, "sample-scan.bmp");
}

TEST(SampleCommandLine, EveryOptionReachesTheSettings)
{
    // The seed is 2^64 - 1, the largest 64-bit value; reading it through a double or a signed type
    // would change it. A blur of 0 must be accepted as a value, not taken as absent.
    const ParsedSampleCommand command = Parse({"--width-mm", "210", "--height-mm", "297", "--lpi", "133", "--dpi",
                                               "300", "--seed", "18446744073709551615", "--blur", "0", "--noise", "4.5",
                                               "--original", "a.bmp", "--scan", "b.bmp", "-q"});
    ASSERT_EQ(command.kind, SampleCommand::Run) << command.error;
    const SampleOptions& o = command.options;
    EXPECT_EQ(o.settings.raster.width, 2480);   // 2480.31
    EXPECT_EQ(o.settings.raster.height, 3508);  // 3507.87
    EXPECT_EQ(o.settings.linesPerInch, 133);
    EXPECT_EQ(o.settings.seed, 18446744073709551615ull);
    EXPECT_EQ(o.settings.blurPixels, 0);
    EXPECT_EQ(o.settings.noiseLevels, 4.5);
    EXPECT_EQ(o.original, "a.bmp");
    EXPECT_EQ(o.scan, "b.bmp");
    EXPECT_TRUE(o.quiet);
}

TEST(SampleCommandLine, NamesTheOffendingValue)
{
    // Each message is compared whole, with the value quoted as it was typed, even when it is
    // empty. Both page cases fail on the margins alone: 4 mm on each side take 8 mm, more than a
    // width of 5 or 7 mm.
    const struct {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"--dpi", "2401"}, "--dpi 2401: must lie in 50..2400"},
        {{"--lpi", "1e9"}, "--lpi 1e9: must lie in 10..400"},
        {{"--blur", "0.5x"}, "--blur 0.5x: not a number"},
        {{"--height-mm", ""}, "--height-mm : not a number"},
        {{"--seed", "1.5"}, "--seed 1.5: not a whole number"},
        // 4 mm margins and 2 mm gutters leave no pixel for the parts.
        {{"--width-mm", "5", "--height-mm", "5", "--dpi", "50", "--layout"},
         "a 5 x 5 mm page at 50 dpi is too small for the page's parts: make it larger or give a higher --dpi"},
        {{"--layout", "--width-mm", "7", "--height-mm", "100"},
         "a 7 x 100 mm page at 600 dpi is too small for the page's parts: make it larger or give a higher --dpi"},
    };
    for (const auto& c : cases) {
        const ParsedSampleCommand command = Parse(c.args);
        EXPECT_EQ(command.kind, SampleCommand::UsageError) << c.args.front();
        EXPECT_EQ(command.error, c.error);
    }
}

}  // namespace
