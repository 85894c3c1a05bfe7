// tessaro-cli as a user runs it: options, output names, exit statuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <pty.h>
#include <unistd.h>

#include "filter/FilterParams.h"
#include "job/ImageJob.h"
#include "tests/support/RecordingJobUi.h"
#include "tests/support/RunCommand.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestBmp.h"

namespace fs = std::filesystem;

namespace {

// Runs the command-line tool as a user would and checks exit status, output text and the files it
// leaves: 0 for success, 1 for work that failed, 2 for wrong usage. This helper adds the tool's
// path and hands the rest to RunCommand, whose options can set the working folder or put stderr on
// a terminal. Terminal tests are skipped where no pseudo-terminal can be opened. The last,
// parameterised test runs the same image through the tool and through RunImageJob in this process,
// and compares the two files byte for byte.
CommandResult Cli(std::vector<std::string> args, const CommandOptions& options = {})
{
    args.insert(args.begin(), TESSARO_CLI);
    return RunCommand(args, options);
}

// Every line on stderr begins with the program's name.
bool EveryLineSaysWhoSpoke(const std::string& text)
{
    // Steps from line start to line start; the prefix is 13 characters with its blank. A last line
    // without a newline is checked too. Empty text passes, so callers also look for the message
    // they expect.
    for (std::size_t start = 0; start < text.size();) {
        if (text.compare(start, 13, "tessaro-cli: ") != 0)
            return false;
        const std::size_t end = text.find('\n', start);
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return true;
}

class CliTest : public testing::Test {
protected:
    // The image is 13 by 70 pixels and depends on the seed alone; the height of 70 is checked
    // again after a forced overwrite.
    std::string WriteImage(const std::string& name, std::uint32_t seed = 1)
    {
        const std::string path = dir / name;
        WriteFileBytes(path, EncodeBmp(RandomImage(13, 70, seed)));
        return path;
    }

    TempDir dir;
};

// In "-qh" the h is reached before --bogus, so the run ends with 0; had the parse gone on, the
// unknown option would make it 2.
TEST_F(CliTest, HelpAndVersion)
{
    const auto version = Cli({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "tessaro-cli 1.0.0.1\n");

    const auto help = Cli({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("Usage: tessaro-cli"), std::string::npos);

    // Short flags bundle, and help stops the parse wherever it stands.
    EXPECT_EQ(Cli({"-qh", "--bogus"}).exitCode, 0);
}

// Text that cannot be written is a failure, said on stderr.
TEST_F(CliTest, HelpOnAFullDeviceFails)
{
    // On this Linux device a write fails with "No space left on device", which gives a write error
    // without filling a disk.
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full here";
    for (const char* option : {"--help", "--version"}) {
        // The shell makes the redirection, so only standard output goes to the full device and the
        // message on stderr can still be read. Output this short may sit in a buffer, so the error
        // may not show before the tool flushes it.
        const auto result = RunCommand({"/bin/sh", "-c", std::string(TESSARO_CLI) + " " + option + " > /dev/full"});
        EXPECT_EQ(result.exitCode, 1) << option;
        EXPECT_NE(result.err.find("tessaro-cli: cannot write to standard output: No space left on device"),
                  std::string::npos)
            << result.err;
    }
}

TEST_F(CliTest, UsageErrorsExitWithTwoAndSayWhy)
{
    // The input itself is a good image, so the usage error is the only reason for a run to end.
    const std::string input = WriteImage("in.bmp");
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // The numbers lie just outside the limits, such as 256 for a maximum of 255 and 1001 for 1000.
    // The messages are matched as parts of stderr, so a case may give only the telling words.
    const std::vector<Case> cases = {
        {{}, "no input file"},
        {{"-o", dir / "out.bmp", input, input}, "-o takes one input file only"},
        {{"--bogus", input}, "unknown option --bogus"},
        {{input, "-o"}, "needs a value"},
        {{"--variance-threshold", "256", input}, "Please enter an integer between 0 and 255."},
        {{"--variance-extent=-1", input}, "Please enter an integer between 0 and 255."},
        {{"--luma-center", "1001", input}, "Please enter an integer between -1000 and 1000."},
        {{"--luma-extent", "-1001", input}, "Please enter an integer between -1000 and 1000."},
        {{"--luma-center", "12a", input}, "Please enter an integer."},
        {{"--luma-center", "-0", input}, "Please enter an integer."},
        {{"--luma-center", "", input}, "Please enter an integer."},
        // Shortened names are never taken, so "600" does not become an input.
        {{"--dpi", "600", input}, "unknown option --dpi: did you mean --dpi300? It sets the neighbour distance to 2"},
        {{"--lum", "5", input}, "ambiguous option --lum: did you mean --luma-center or --luma-extent?"},
        {{"--force=yes", input}, "option --force takes no value"},
        {{"--dpi300=1", input}, "option --dpi300 takes no value"},
        {{"-o", "", input}, "-o needs a file name, not an empty one"},
        {{"--output=", input}, "-o needs a file name, not an empty one"},
        {{"-x", input}, "unknown option -x"},
    };
    for (const Case& c : cases) {
        // Prints the arguments of the case with a failure, since the checks below are the same
        // lines for the whole table.
        SCOPED_TRACE(testing::PrintToString(c.args));
        const auto result = Cli(c.args);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_TRUE(EveryLineSaysWhoSpoke(result.err)) << result.err;
        // A usage error has to be found before work starts. The cases share one input, so an
        // output left by one of them would also fail those after it.
        EXPECT_FALSE(fs::exists(dir / "Tessaro_in.bmp"));
        EXPECT_FALSE(fs::exists(dir / "600"));
    }
}

TEST_F(CliTest, WritesThePrefixedNameInTheInputsFolder)
{
    WriteImage("photo.bmp");
    fs::create_directory(dir / "elsewhere");

    // The tool runs inside "elsewhere" and gets a relative path. The output must go beside the
    // input, not into the folder the tool was started from.
    const auto result = Cli({"../photo.bmp"}, {dir / "elsewhere"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(result.err.empty()) << "no progress bar when stderr is not a terminal";
    EXPECT_TRUE(fs::exists(dir / "Tessaro_photo.bmp"));
    EXPECT_FALSE(fs::exists(dir / "elsewhere/Tessaro_photo.bmp"));
}

TEST_F(CliTest, TheFileContentDecidesNotItsExtension)
{
    // The content is a BMP under a foreign extension, and the output name keeps that extension.
    const std::string input = dir / "scan.dat";
    WriteFileBytes(input, EncodeBmp(RandomImage(5, 5, 2)));
    EXPECT_EQ(Cli({input}).exitCode, 0);
    EXPECT_TRUE(fs::exists(dir / "Tessaro_scan.dat"));
}

TEST_F(CliTest, NamesWithDashesSpacesAndNonUtf8BytesWork)
{
    // The bytes 0xff and 0xfe never occur in UTF-8, so the name must pass through as raw bytes.
    // The dot after them also ends the hex escape, which would otherwise take in further hex
    // digits.
    const std::string name = "-odd name \xff\xfe.bmp";
    WriteImage(name);
    // Running in the image's own folder lets the argument really begin with a dash; a full path
    // would begin with a slash. The "--" ends the options, so the name is not read as one.
    const auto result = Cli({"--", name}, {dir.path().string()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(fs::exists(dir / ("Tessaro_" + name)));
}

TEST_F(CliTest, AnExistingOutputIsReplacedOnlyWithForce)
{
    const std::string input = WriteImage("in.bmp");
    const std::string output = dir / "out.bmp";
    // Three known bytes stand in for a user's file, so the test can tell an untouched file from a
    // rewritten one.
    WriteFileBytes(output, {'o', 'l', 'd'});

    const auto refused = Cli({"-o", output, input});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("already exists"), std::string::npos);
    EXPECT_EQ(ReadFileBytes(output), (std::vector<std::uint8_t>{'o', 'l', 'd'}));

    EXPECT_EQ(Cli({"--force", "-o", output, input}).exitCode, 0);
    // Decoding proves that the old bytes gave way to a whole image, with the 70 rows of the input.
    EXPECT_EQ(DecodeBmp(ReadFileBytes(output)).height, 70);
}

TEST_F(CliTest, AFailedInputIsReportedAndTheNextIsStillDone)
{
    const std::string bad = dir / "bad.bmp";
    WriteFileBytes(bad, {'P', 'K', 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    const std::string good = WriteImage("good.bmp");

    // The bad file comes first, so the good one is written only if the run goes on after a
    // failure.
    const auto result = Cli({bad, good});
    EXPECT_EQ(result.exitCode, 1);
    // The number is the first two bytes read as a little-endian word: 'P' is 0x50 and 'K' is 0x4b,
    // so 0x4b50 = 19280.
    EXPECT_NE(result.err.find(bad + " is not a BMP file: 19280"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("Unable to read " + bad + "... -1: 0 0 0"), std::string::npos) << result.err;
    EXPECT_FALSE(fs::exists(dir / "Tessaro_bad.bmp"));
    EXPECT_TRUE(fs::exists(dir / "Tessaro_good.bmp"));
}

// Whether this system gives out pseudo-terminals (some containers do not).
bool PseudoTerminalsAvailable()
{
    int parent = -1, child = -1;
    if (openpty(&parent, &child, nullptr, nullptr, nullptr) != 0)
        return false;
    // Only the success of openpty matters. Both ends are closed at once, or each call would leave
    // two descriptors open in the test program.
    close(parent);
    close(child);
    return true;
}

TEST_F(CliTest, DrawsAProgressBarOnlyOnATerminalAndNotWhenQuiet)
{
    if (!PseudoTerminalsAvailable())
        GTEST_SKIP() << "no pseudo-terminal can be opened here, so stderr cannot be a terminal";
    const std::string input = WriteImage("in.bmp");
    CommandOptions terminal;
    terminal.stderrOnTerminal = true;
    const auto shown = Cli({input}, terminal);
    EXPECT_EQ(shown.exitCode, 0);
    EXPECT_NE(shown.err.find("tessaro-cli: in.bmp ["), std::string::npos) << shown.err;
    EXPECT_NE(shown.err.find("100%"), std::string::npos) << shown.err;

    // The first run left its output behind. Without --force this run would refuse and print an
    // error, and stderr would not be empty.
    const auto quiet = Cli({"--quiet", "--force", input}, terminal);
    EXPECT_EQ(quiet.exitCode, 0);
    EXPECT_EQ(quiet.err, "");
}

// A terminal is written to only when the line changes: a tall narrow image
// of many strips draws each state of the bar once.
TEST_F(CliTest, TheProgressLineIsDrawnOnlyWhenItChanges)
{
    if (!PseudoTerminalsAvailable())
        GTEST_SKIP() << "no pseudo-terminal can be opened here, so stderr cannot be a terminal";
    const std::string input = dir / "tall.bmp";
    // One pixel wide and 64 * 500 = 32000 rows tall: many steps of progress for little data, far
    // more than a percentage has values.
    WriteFileBytes(input, EncodeBmp(RandomImage(1, 64 * 500, 3)));
    CommandOptions terminal;
    terminal.stderrOnTerminal = true;
    const auto result = Cli({input}, terminal);
    ASSERT_EQ(result.exitCode, 0) << result.err;

    std::vector<std::string> lines;
    // A drawing begins with a carriage return, so the text is cut there: "\rA\rB" gives "A" and
    // "B". Anything before the first return is left out, and the last piece runs to the end of the
    // text.
    std::size_t start = result.err.find('\r');
    while (start != std::string::npos) {
        const std::size_t end = result.err.find('\r', start + 1);
        lines.push_back(result.err.substr(start + 1, end == std::string::npos ? end : end - start - 1));
        start = end;
    }
    // With no drawing at all the loop below would have nothing to compare and would pass.
    ASSERT_FALSE(lines.empty()) << result.err;
    // Only neighbours are compared, because a repeat matters when the line did not change in
    // between.
    for (std::size_t k = 1; k < lines.size(); ++k)
        EXPECT_NE(lines[k], lines[k - 1]) << "drawn twice in a row: " << lines[k];
}

// The options reach the job as the flags and parameters a dialog would set.
struct OptionCase {
    // Only the options under test; the test itself adds -o and the input.
    std::vector<std::string> args;
    bool dpi300;
    bool turbo;
    // In the order luma centre, luma extent, variance threshold, variance extent, as the cases
    // below pair them with their options.
    FilterParameters params;
};

// GoogleTest finds this overload through the argument's type and uses it to show a case by its
// arguments instead of its raw bytes.
void PrintTo(const OptionCase& c, std::ostream* os)
{
    *os << testing::PrintToString(c.args);
}

// Joins the fixture's folder and image helper with GetParam, so the test body can use both.
class CliOptionsReachTheJob : public CliTest, public testing::WithParamInterface<OptionCase> {};

TEST_P(CliOptionsReachTheJob, OutputEqualsTheJobRunWithTheSameSettings)
{
    const OptionCase& c = GetParam();
    const std::string input = WriteImage("in.bmp", 11);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-o", dir / "cli.bmp", input});
    ASSERT_EQ(Cli(args).exitCode, 0);

    // The reference run sets the flags and parameters directly, without any parsing. Both runs
    // read the same input and differ only in the output name.
    RecordingJobUi ui;
    ui.settings.parameters = c.params;
    ui.settings.dpi300 = c.dpi300;
    ui.settings.turbo = c.turbo;
    ui.inputPath = input;
    ui.outputPath = dir / "job.bmp";
    // The job must have finished before its file can serve as the reference.
    ASSERT_EQ(RunImageJob(ui, ui.settings), JobOutcome::Finished);

    EXPECT_EQ(ReadFileBytes(dir / "cli.bmp"), ReadFileBytes(dir / "job.bmp"));
}

// Covers the defaults, each flag alone, then both flags with all four numbers, and the numbers
// alone. Values sit on the limits (-1000, 1000, 0, 255) and come both as a separate argument and
// after "=". A leading blank or plus sign is accepted, unlike the "-0" and "12a" refused above.
INSTANTIATE_TEST_SUITE_P(Settings, CliOptionsReachTheJob,
                         testing::Values(OptionCase{{}, false, false, DefaultFilterParams},
                                         OptionCase{{"--dpi300"}, true, false, DefaultFilterParams},
                                         OptionCase{{"--turbo"}, false, true, DefaultFilterParams},
                                         OptionCase{{"--turbo", "--dpi300", "--luma-center", " -1000", "--luma-extent",
                                                     "+35", "--variance-threshold", "0", "--variance-extent", "255"},
                                                    1,
                                                    1,
                                                    {-1000, 35, 0, 255}},
                                         OptionCase{{"--luma-center=90", "--luma-extent=1000", "--variance-threshold=2",
                                                     "--variance-extent=20"},
                                                    0,
                                                    0,
                                                    {90, 1000, 2, 20}}));

}  // namespace
