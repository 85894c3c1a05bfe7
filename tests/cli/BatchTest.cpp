// tessaro-cli over lists of files: where the outputs go, resuming a stopped
// run, the report, several images at once, and how the run ends.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "tests/support/RunCommand.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestBmp.h"

namespace fs = std::filesystem;

namespace {

// Runs the command-line tool as a separate process on batches of small random BMPs and judges it
// by exit status, stderr, the files it leaves and its report lines. This helper puts the tool's
// path in front, so callers pass only what a user types after the program name. The fixture keeps
// a test's inputs, lists, reports and outputs below one folder, and some tests run the tool
// several times there, so later runs meet earlier outputs. The resume test starts its first run
// with fork and execv, because it needs the process id to send a signal.
CommandResult Cli(std::vector<std::string> args, const CommandOptions& options = {})
{
    args.insert(args.begin(), TESSARO_CLI);
    return RunCommand(args, options);
}

// A closing newline adds no empty entry: "a\nb\n" gives two lines and empty text gives none. The
// size of the result is therefore the number of report lines.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// A file that cannot be opened reads as empty text rather than as an error, so a report that was
// not written shows up as zero lines.
std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Binary mode keeps NUL bytes and newlines as given, and an older file is cut to nothing first.
// The temporary stream closes at the end of the statement, so the text is on file before the tool
// is started.
void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

class BatchTest : public testing::Test {
protected:
    // An image at dir/relative, with folders made as needed.
    std::string Image(const std::string& relative, std::uint32_t seed = 1, std::int32_t height = 70)
    {
        // The path may hold subfolders, and a folder that is already there is no error, so several
        // images can share one.
        const fs::path path = dir.path() / relative;
        fs::create_directories(path.parent_path());
        // The width of 13 matters beyond this line: a row is 39 bytes padded to 40, and
        // AStoppedRunResumes works out the expected file size from that.
        WriteFileBytes(path.string(), EncodeBmp(RandomImage(13, height, seed)));
        return path.string();
    }

    TempDir dir;
};

TEST_F(BatchTest, ListsGiveInputsBesideTheCommandLine)
{
    // The space in "b c.bmp" shows that list entries are split at line ends or NULs, not at
    // blanks.
    const std::string a = Image("a.bmp", 1), b = Image("b c.bmp", 2), c = Image("c.bmp", 3);
    struct Case {
        const char* label;
        std::string list;
        bool nul;
    };
    // The line form has an empty line in the middle, which must not count as an input. The NUL is
    // appended as a char, because a "\0" string literal would append nothing.
    for (const Case& k : {Case{"lines", b + "\n\n" + c + "\n", false}, Case{"NUL", b + '\0' + c + '\0', true}}) {
        SCOPED_TRACE(k.label);
        WriteText(dir / "list", k.list);
        // The second round finds the outputs of the first, so --force is needed for it to succeed.
        std::vector<std::string> args = {"--force", "--files-from", dir / "list", a};
        if (k.nul)
            args.push_back("-0");
        const auto result = Cli(args);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        for (const char* name : {"Tessaro_a.bmp", "Tessaro_b c.bmp", "Tessaro_c.bmp"})
            EXPECT_TRUE(fs::exists(dir / name)) << name;
    }

    // An unreadable list ends with 1, the status of failed work, not with the 2 of a usage error.
    const auto unreadable = Cli({"--files-from", dir / "missing-list"});
    EXPECT_EQ(unreadable.exitCode, 1);
    EXPECT_NE(unreadable.err.find("tessaro-cli: cannot read the list " + (dir / "missing-list")), std::string::npos)
        << unreadable.err;
}

TEST_F(BatchTest, OutputFolderKeepsTheFoldersBelowTheBase)
{
    const std::string top = Image("scans/top.bmp", 1);
    const std::string deep = Image("scans/issue 7/page.bmp", 2);
    const std::string outside = Image("elsewhere/x.bmp", 3);

    // Without --base both outputs land side by side, whatever folders the inputs came from. No
    // part of out/a/b exists yet, so the tool has to make the whole chain.
    auto result = Cli({"--output-dir", dir / "out/a/b", top, deep});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(fs::exists(dir / "out/a/b/Tessaro_top.bmp"));
    EXPECT_TRUE(fs::exists(dir / "out/a/b/Tessaro_page.bmp"));

    // With --base the path below scans is kept, so "issue 7" reappears under mirror, and
    // --keep-names drops the prefix. The input outside the base fails alone: the status is 1, yet
    // the other two are written.
    result = Cli({"--output-dir", dir / "mirror", "--base", dir / "scans", "--keep-names", top, deep, outside});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(fs::exists(dir / "mirror/top.bmp"));
    EXPECT_TRUE(fs::exists(dir / "mirror/issue 7/page.bmp"));
    EXPECT_NE(result.err.find(outside + " is not inside --base"), std::string::npos) << result.err;
    EXPECT_EQ(ReadFileBytes(dir / "mirror/top.bmp").size(), ReadFileBytes(dir / "out/a/b/Tessaro_top.bmp").size());

    // A regular file stands where a parent folder would have to be, so the folder below it cannot
    // be made.
    WriteText(dir / "file", "x");
    result = Cli({"--output-dir", dir / "file/sub", top});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("tessaro-cli: cannot make the folder " + (dir / "file/sub")), std::string::npos)
        << result.err;
}

// A report line per input, appended; each line one JSON object.
TEST_F(BatchTest, ReportSaysWhatHappenedToEachInput)
{
    const std::string good = Image("good.bmp", 1);
    // The byte 0xff never occurs in UTF-8, so the name cannot go into the JSON report as it is.
    const std::string bad = dir / "bad\xff.bmp";
    WriteFileBytes(bad, {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    // The output of done.bmp exists before the run. Three bytes are no image, so skipping has to
    // go by the file's presence, not its content.
    WriteFileBytes(dir / "Tessaro_done.bmp", {'o', 'l', 'd'});
    const std::string done = Image("done.bmp", 2);

    const auto result = Cli({"--skip-existing", "--report", dir / "report.jsonl", good, bad, done});
    EXPECT_EQ(result.exitCode, 1);
    const auto lines = Lines(ReadText(dir / "report.jsonl"));
    ASSERT_EQ(lines.size(), 3u) << ReadText(dir / "report.jsonl");
    // Finds a line by name, so the test does not depend on the order of the report. With no match
    // it returns an empty string, on which the status checks below fail with a readable message.
    const auto lineOf = [&](const std::string& needle) {
        for (const std::string& line : lines)
            if (line.find(needle) != std::string::npos)
                return line;
        return std::string();
    };
    const std::string written = lineOf("good.bmp");
    EXPECT_NE(written.find("\"status\":\"written\""), std::string::npos) << written;
    EXPECT_NE(written.find("\"width\":13,\"height\":70,\"format\":\"bmp\""), std::string::npos) << written;
    EXPECT_NE(written.find("\"settings\":{\"mode\":\"classic\",\"dpi300\":false"), std::string::npos) << written;
    EXPECT_NE(written.find("\"seconds\":"), std::string::npos) << written;
    EXPECT_EQ(written.find("warning"), std::string::npos) << written;

    // The report writes the stray byte as an escape, 0xdc00 + 0xff = 0xdcff. The doubled backslash
    // makes the test look for those literal characters.
    const std::string failed = lineOf("bad\\udcff.bmp");
    EXPECT_NE(failed.find("\"status\":\"failed\""), std::string::npos) << failed;
    EXPECT_NE(failed.find("\"warning\":\"Unable to read "), std::string::npos) << failed;

    EXPECT_NE(lineOf("done.bmp").find("\"status\":\"skipped\""), std::string::npos);
    EXPECT_EQ(ReadFileBytes(dir / "Tessaro_done.bmp"), (std::vector<std::uint8_t>{'o', 'l', 'd'}));

    // Appended, and "-" is standard output, with the progress line kept off it.
    Cli({"--skip-existing", "--report", dir / "report.jsonl", good});
    // The output of good.bmp now exists, so that run adds one skipped line to the three already
    // there.
    EXPECT_EQ(Lines(ReadText(dir / "report.jsonl")).size(), 4u);
    const auto toStdout = Cli({"--skip-existing", "--report", "-", good});
    EXPECT_EQ(Lines(toStdout.out).size(), 1u);
    EXPECT_NE(toStdout.out.find("\"status\":\"skipped\""), std::string::npos) << toStdout.out;
}

TEST_F(BatchTest, SeveralImagesAtOnceGiveTheSameBytes)
{
    std::vector<std::string> inputs;
    // Heights run from 150 to 350 rows, so the images take unequal work and parallel jobs need not
    // finish in input order.
    for (int k = 0; k < 6; ++k)
        inputs.push_back(Image("in/p" + std::to_string(k) + ".bmp", k + 1, 150 + 40 * k));
    // A folder per job count keeps the three sets apart; the one from a single job is the
    // reference below.
    for (const char* jobs : {"1", "2", "4"}) {
        std::vector<std::string> args = {"-j", jobs, "--output-dir", dir / ("out" + std::string(jobs))};
        args.insert(args.end(), inputs.begin(), inputs.end());
        const auto result = Cli(args);
        ASSERT_EQ(result.exitCode, 0) << result.err;
    }
    for (int k = 0; k < 6; ++k) {
        const std::string name = "Tessaro_p" + std::to_string(k) + ".bmp";
        const auto one = ReadFileBytes(dir / ("out1/" + name));
        EXPECT_EQ(ReadFileBytes(dir / ("out2/" + name)), one) << name;
        EXPECT_EQ(ReadFileBytes(dir / ("out4/" + name)), one) << name;
    }
}

// Stopped by Ctrl-C, a run ends with 130 and leaves only complete outputs;
// run again with --skip-existing, it does the rest and nothing twice.
TEST_F(BatchTest, AStoppedRunResumes)
{
    std::string list;
    // Forty images of 1500 rows give a single job enough work that the signal normally arrives
    // before the end.
    for (int k = 0; k < 40; ++k)
        list += Image("in/p" + std::to_string(k) + ".bmp", k + 1, 1500) + "\n";
    WriteText(dir / "list", list);
    // The program's path comes first because execv takes this list as argv; the second run drops
    // it again.
    const std::vector<std::string> args = {TESSARO_CLI,
                                           "-q",
                                           "-j",
                                           "1",
                                           "--files-from",
                                           dir / "list",
                                           "--output-dir",
                                           dir / "out",
                                           "--skip-existing",
                                           "--report",
                                           dir / "report.jsonl"};

    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only if execv fails. _exit leaves without running the test program's exit
        // handlers in the child, and 127 matches neither status accepted below.
        _exit(127);
    }
    // Once a few outputs are there, interrupt.
    const auto outputs = [&] {
        std::error_code none;
        return fs::exists(dir / "out") ? std::distance(fs::directory_iterator(dir / "out", none), {}) : 0;
    };
    // The wait is bounded, 2000 sleeps of 5 ms or about ten seconds, so a tool that writes nothing
    // cannot hang the test here.
    for (int wait = 0; wait < 2000 && outputs() < 3; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    kill(pid, SIGINT);
    int status = 0;
    // Waiting for the end comes before reading the report, which could still grow while the
    // process runs.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // False if the signal itself killed the process: the tool has to catch SIGINT and exit by
    // itself, with 128 + 2 = 130.
    ASSERT_TRUE(WIFEXITED(status));
    const int firstExit = WEXITSTATUS(status);
    const auto writtenFirst = Lines(ReadText(dir / "report.jsonl")).size();
    // On a fast machine all the work may be done before the signal, and then there is nothing to
    // resume.
    if (firstExit == 0)
        GTEST_SKIP() << "the run ended before it could be interrupted";
    EXPECT_EQ(firstExit, 130);
    EXPECT_LT(writtenFirst, 40u);
    // A header of 54 bytes and 1500 rows of 40 make 60054. A cut-off output or a leftover partial
    // file in the folder would differ.
    for (const auto& entry : fs::directory_iterator(dir / "out"))
        EXPECT_EQ(ReadFileBytes(entry.path().string()).size(), 54u + 1500u * 40u) << entry.path();

    std::vector<std::string> again(args.begin() + 1, args.end());
    const auto second = Cli(again);
    EXPECT_EQ(second.exitCode, 0) << second.err;
    // The report is appended to, so it now covers both runs. If the first stopped after 5 images,
    // it holds 5 written lines, then 5 skipped and 35 written.
    const auto report = Lines(ReadText(dir / "report.jsonl"));
    std::size_t written = 0, skipped = 0;
    for (const std::string& line : report) {
        written += line.find("\"status\":\"written\"") != std::string::npos;
        skipped += line.find("\"status\":\"skipped\"") != std::string::npos;
    }
    EXPECT_EQ(written, 40u) << "every input written once over the two runs";
    // The output folder was new for the first run, so the skipped lines come from the second run
    // alone and must match what the first one finished.
    EXPECT_EQ(skipped, writtenFirst);
}

}  // namespace
