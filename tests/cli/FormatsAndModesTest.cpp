// tessaro-cli with the file formats and the measured descreen: outputs in
// the input's format or -o's, standard input and output, --auto and its
// period, and the line that names a failure's cause.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/formats/FormatsTestSupport.h"
#include "tests/support/RunCommand.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestBmp.h"

namespace fs = std::filesystem;

namespace {

// Checks the tool on several file formats, on standard input and output, and with the measured
// descreen, by running it and examining the files and messages it leaves. Tests call this helper
// for plain runs and Shell where redirections are needed. Inputs are made in a temporary folder,
// as PNG pages through the formats test library or as BMPs encoded here, so that an output's
// format, bytes or pixels can be compared with a known source.
CommandResult Cli(std::vector<std::string> args, const CommandOptions& options = {})
{
    args.insert(args.begin(), TESSARO_CLI);
    return RunCommand(args, options);
}

// The argument after the script becomes $0, so the tool's path needs no quoting inside the script
// text.
CommandResult Shell(const std::string& script)
{
    return RunCommand({"/bin/sh", "-c", script, TESSARO_CLI});  // the script finds the tool as $0
}

class FormatsAndModes : public testing::Test {
protected:
    std::string Png(const std::string& name, int channels = 3, int bits = 8)
    {
        // An even channel count means the last channel is alpha: 2 is grey with alpha, 4 is RGB
        // with alpha, while 1 and 3 have no extra sample.
        const formats::test::Page page = formats::test::MakePage(
            31, 77, channels, channels % 2 == 0 ? formats::ExtraSample::UnassociatedAlpha : formats::ExtraSample::None,
            bits, formats::FileFormat::Png, 4);
        // The result of WritePages tests true when writing failed, hence the check for false.
        EXPECT_FALSE(formats::test::WritePages(formats::FileFormat::Png, dir / name, {page}));
        return dir / name;
    }

    TempDir dir;
};

TEST_F(FormatsAndModes, TheOutputTakesTheInputsFormatOrTheOneItsNameAsksFor)
{
    const std::string input = Png("scan.png");
    ASSERT_EQ(Cli({"-q", input}).exitCode, 0);
    EXPECT_EQ(formats::DetectFileFormat(dir / "Tessaro_scan.png").format, formats::FileFormat::Png);
    // An ending is recognised in upper case and in its longer spelling. One that names no format,
    // as in d.out, falls back to the input's format, here PNG.
    for (const auto& [name, format] : {std::pair{"a.TIF", formats::FileFormat::Tiff}, {"b.jpeg", formats::FileFormat::Jpeg},
                                       {"c.bmp", formats::FileFormat::Bmp}, {"d.out", formats::FileFormat::Png}}) {
        SCOPED_TRACE(name);
        const auto result = Cli({"-q", "-o", dir / name, input});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(formats::DetectFileFormat(dir / name).format, format);
    }
}

// An image through a pipe: nothing but the image on standard output, the
// same bytes as from file to file.
TEST_F(FormatsAndModes, StandardInputAndOutputCarryTheImage)
{
    WriteFileBytes(dir / "in.bmp", EncodeBmp(RandomImage(40, 90, 3)));
    Png("in.png");
    for (const char* name : {"in.bmp", "in.png"}) {
        SCOPED_TRACE(name);
        const std::string input = dir / name;
        // "file-out" has no ending, so the format comes from the input, as it must for the pipe.
        // The second round overwrites the file of the first, hence --force.
        ASSERT_EQ(Cli({"-q", "--force", "-o", dir / "file-out", input}).exitCode, 0);
        // The single quotes keep the shell from splitting the paths. A lone "-" stands for
        // standard input, and after -o for standard output.
        const auto piped = Shell("\"$0\" - -o - < '" + input + "' > '" + (dir / "piped-out") + "'");
        EXPECT_EQ(piped.exitCode, 0) << piped.err;
        EXPECT_EQ(piped.err, "");
        EXPECT_EQ(ReadFileBytes(dir / "piped-out"), ReadFileBytes(dir / "file-out"));
    }
    // Standard input has no name from which an output name could be formed, so leaving out -o is a
    // usage error.
    const auto noOutput = Cli({"-"});
    EXPECT_EQ(noOutput.exitCode, 2);
    EXPECT_NE(noOutput.err.find("needs -o"), std::string::npos) << noOutput.err;
}

TEST_F(FormatsAndModes, ScreenPeriodOutOfRangeIsAUsageError)
{
    const std::string input = Png("scan.png");
    // 1.4 and 64.5 lie just outside the range of 1.5 to 64; "4px" starts with a good number and
    // must still be refused for what follows it.
    for (const char* period : {"0", "1", "1.4", "64.5", "200", "abc", "4px", ""}) {
        SCOPED_TRACE(period);
        const auto result = Cli({"--auto", "--screen-period", period, input});
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_NE(result.err.find("--screen-period " + std::string(period) +
                                  ": give the screen's period in pixels, from 1.5 to 64"),
                  std::string::npos)
            << result.err;
    }
    EXPECT_FALSE(fs::exists(dir / "Tessaro_scan.png"));
    // A period within the range is accepted without --auto beside it.
    const auto given = Cli({"-q", "--screen-period", "4.5", "-o", dir / "out.png", input});
    EXPECT_EQ(given.exitCode, 0) << given.err;
}

// A picture without a screen (noise has no peaks) goes through --auto as it is.
TEST_F(FormatsAndModes, AutoLeavesAPictureWithoutAScreenAlone)
{
    WriteFileBytes(dir / "noise.bmp", EncodeBmp(RandomImage(300, 260, 8)));
    const auto result = Cli({"-q", "--auto", "--verbose", "-o", dir / "out.bmp", dir / "noise.bmp"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // The finding is printed although -q is given too, so --verbose is not silenced by it.
    EXPECT_NE(result.err.find("no screen found"), std::string::npos) << result.err;
    // The same size and seed give the same image again, so the source need not be kept. Equal
    // pixels mean that no filter touched the picture.
    EXPECT_EQ(DecodeBmp(ReadFileBytes(dir / "out.bmp")).pixels, RandomImage(300, 260, 8).pixels);
}

// After the system's warning, one line in plain words: what the file is and
// what to do.
TEST_F(FormatsAndModes, AFailureIsFollowedByItsCause)
{
    // The signature is a GIF's while the name says .bmp, so the cause has to come from the
    // content.
    WriteFileBytes(dir / "picture.bmp", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0, 0, 0});
    BmpFields eightBit;
    eightBit.bitCount = 8;
    TestImage grey{4, 4, std::vector<std::uint8_t>(16, 128)};
    auto palette = EncodeBmp(grey, eightBit);
    WriteFileBytes(dir / "palette.bmp", palette);
    const std::string sixteen = Png("deep.png", 3, 16);

    struct Case {
        std::vector<std::string> args;
        std::string cause;
    };
    // In the last case both the input and the output folder are wrong, and the input's cause is
    // the one named.
    const std::vector<Case> cases = {
        {{dir / "picture.bmp"}, "it is a GIF file: convert it to PNG, TIFF or a 24-bit BMP"},
        {{dir / "palette.bmp"}, "8-bit palette BMP: Tessaro needs 24 bits per pixel"},
        {{sixteen}, "16 bits per channel: the classic filter works on 8; --auto keeps 16 bits"},
        {{dir / "missing.bmp"}, "there is no such file"},
        {{"-o", dir / "no/such/folder/out.bmp", dir / "palette.bmp"}, "8-bit palette BMP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        std::vector<std::string> args = {"-q"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto result = Cli(args);
        EXPECT_EQ(result.exitCode, 1);
        // Searching from size - 2 passes over the final newline: in "a\nb\n" it finds index 1, and
        // the rest is "b\n". With a single line rfind gives npos, and adding 1 wraps to 0, the
        // start of the text.
        const auto lastLine = result.err.substr(result.err.rfind('\n', result.err.size() - 2) + 1);
        // Searching backwards from position 0 can match only there, so this asks whether the line
        // begins with the cause.
        EXPECT_EQ(lastLine.rfind("tessaro-cli: " + c.cause, 0), 0u) << result.err;
    }

    // This input is good, so the missing folder is the only thing left to report.
    WriteFileBytes(dir / "good.bmp", EncodeBmp(RandomImage(8, 8, 1)));
    const auto missingFolder = Cli({"-q", "-o", dir / "no/such/folder/out.bmp", dir / "good.bmp"});
    EXPECT_EQ(missingFolder.exitCode, 1);
    EXPECT_NE(missingFolder.err.find("tessaro-cli: the output's folder does not exist"), std::string::npos)
        << missingFolder.err;

    fs::create_directory(dir / "folder");
    // With --force and without it: permission to overwrite does not extend to a folder, and naming
    // one counts as wrong usage, status 2.
    for (const char* force : {"--force", "-q"}) {
        const auto isFolder = Cli({force, "-o", dir / "folder", dir / "good.bmp"});
        EXPECT_EQ(isFolder.exitCode, 2);
        EXPECT_NE(isFolder.err.find("is a folder: give -o a file name"), std::string::npos) << isFolder.err;
    }
}

}  // namespace
