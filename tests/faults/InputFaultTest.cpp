// Inputs that are not what a job can read: other kinds of file, files the
// user may not read, and files that shrink while the job reads them. Each is
// refused or fails with the read warning, and no output is left behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "filter/FilterParams.h"
#include "job/ImageJob.h"
#include "tests/bmp/BmpTestHelpers.h"
#include "tests/faults/FaultSupport.h"
#include "tests/support/RecordingJobUi.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestBmp.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// What a refused input leaves: the read warning with no image size, the
// cursor off again, the output never asked for, nothing held.
void ExpectRefusedBeforeTheOutputChoice(const RecordingJobUi& job, const std::string& input)
{
    EXPECT_EQ(job.events,
              (std::vector<std::string>{"choose input", "cursor on",
                                        "warning: Unable to read " + input + "... -1: 0 0 0", "cursor off"}));
}

class InputFaults : public testing::Test {
protected:
    TempDir dir;
};

// A socket file: something to find in a folder that no one can read as a file.
struct BoundSocket {
    explicit BoundSocket(const std::string& path)
    {
        fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        bound = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~BoundSocket() { close(fd); }
    int fd = -1;
    bool bound = false;
};

TEST_F(InputFaults, OnlyARegularFileIsReadAnythingElseIsRefusedUnread)
{
    const std::string folder = dir / "folder.bmp";
    fs::create_directory(folder);
    const std::string link = dir / "zero-link.bmp";
    fs::create_symlink("/dev/zero", link);
    const std::string socketPath = dir / "socket.bmp";
    const BoundSocket socket(socketPath);
    ASSERT_TRUE(socket.bound);

    // A FIFO with a valid BMP waiting in it, held open at both ends so that
    // nothing blocks: a job that read from it would take the bytes.
    const std::string fifo = dir / "pipe.bmp";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int fifoEnds = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(fifoEnds, 0);
    const Bytes waiting = EncodeBmp(RandomImage(2, 2, 1));
    ASSERT_EQ(write(fifoEnds, waiting.data(), waiting.size()), static_cast<ssize_t>(waiting.size()));

    for (const std::string& input :
         {folder, fifo, std::string("/dev/zero"), std::string("/dev/null"), link, socketPath}) {
        SCOPED_TRACE(input);
        RecordingJobUi job;
        job.inputPath = input;
        job.outputPath = dir / "out.bmp";
        JobOutcome outcome{};
        const std::string printed = StderrOf([&] { outcome = RunImageJob(job, job.settings); });
        EXPECT_EQ(outcome, JobOutcome::Failed);
        EXPECT_EQ(printed, "Cannot open file: " + input + "\n");
        ExpectRefusedBeforeTheOutputChoice(job, input);
    }

    Bytes left(waiting.size() + 1);
    EXPECT_EQ(read(fifoEnds, left.data(), left.size()), static_cast<ssize_t>(waiting.size())) << "the FIFO was read";
    close(fifoEnds);
    EXPECT_EQ(FolderEntries(dir.path()),
              (std::vector<std::string>{"folder.bmp", "pipe.bmp", "socket.bmp", "zero-link.bmp"}));
}

// Run by a user whom permissions bind: as root, in a child without root's rights.
TEST_F(InputFaults, InputTheUserMayNotReadIsRefused)
{
    fs::permissions(dir.path(), fs::perms::all);
    const std::string input = dir / "locked.bmp";
    WriteFileBytes(input, EncodeBmp(RandomImage(4, 4, 2)));
    fs::permissions(input, fs::perms::none);
    fs::create_directory(dir / "shut");
    const std::string inShutFolder = dir / "shut/photo.bmp";
    WriteFileBytes(inShutFolder, EncodeBmp(RandomImage(4, 4, 3)));
    fs::permissions(dir / "shut", fs::perms::owner_write);  // no search right for anyone else

    const std::string report = faults::InChild([&]() -> std::string {
        if (auto why = faults::BecomeUnprivileged(dir.path()); !why.empty())
            return why;
        std::string failures;
        for (const std::string& path : {input, inShutFolder}) {
            RecordingJobUi job;
            job.inputPath = path;
            job.outputPath = dir / "out.bmp";
            const auto outcome = RunImageJob(job, job.settings);
            const std::vector<std::string> expected = {
                "choose input", "cursor on", "warning: Unable to read " + path + "... -1: 0 0 0", "cursor off"};
            if (outcome != JobOutcome::Failed || job.events != expected)
                failures += path + ": " + testing::PrintToString(job.events) + "\n";
        }
        return failures;
    });
    if (faults::IsSkip(report))
        GTEST_SKIP() << report;
    EXPECT_EQ(report, "");
    EXPECT_FALSE(fs::exists(dir / "out.bmp"));
}

// The input loses its tail after the job has begun reading: the job fails
// with the read warning instead of writing rows it never read, and an
// earlier file under the output's name stays as it was. The image is tall
// enough that the job reads it in several goes (it reads ahead a few
// hundred kilobytes at a time), so the loss comes while rows are still due.
struct ShrinkCase {
    const char* label;
    std::uintmax_t size;  // W = 10: rows of 30 + 2 pad bytes from offset 54
};

void PrintTo(const ShrinkCase& c, std::ostream* os)
{
    *os << c.label;
}

class InputShrinking : public InputFaults, public testing::WithParamInterface<std::tuple<ShrinkCase, int>> {};

TEST_P(InputShrinking, MidJobIsAReadFailureNeverZerosInTheImage)
{
    const auto& [c, turbo] = GetParam();
    const std::string input = dir / "photo.bmp";
    WriteFileBytes(input, EncodeBmp(RandomImage(10, 40000, 4)));
    const std::string output = dir / "Tessaro_photo.bmp";
    WriteFileBytes(output, {'o', 'l', 'd'});

    RecordingJobUi job;
    job.settings.turbo = turbo;
    job.inputPath = input;
    job.outputPath = output;
    // Once the first strip is written, the second is being read or done.
    const std::uintmax_t size = c.size;
    job.onProgress = [&] {
        if (job.positions.size() == 1)
            fs::resize_file(input, size);
    };

    EXPECT_EQ(RunImageJob(job, job.settings), JobOutcome::Failed);
    EXPECT_EQ(job.warnings, (std::vector<std::string>{"Unable to read " + input + "... -1: 10 40000 24"}));
    EXPECT_EQ(ReadFileBytes(output), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(FolderEntries(dir.path()), (std::vector<std::string>{"Tessaro_photo.bmp", "photo.bmp"}));
    EXPECT_EQ(job.cursorDepth, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, InputShrinking,
    testing::Combine(testing::Values(ShrinkCase{"ToNothing", 0}, ShrinkCase{"ToTheHeaders", 54},
                                     ShrinkCase{"IntoRow30000", 54 + 30000 * 32 + 7},
                                     ShrinkCase{"ToTheEndOfRow29999", 54 + 30000 * 32},
                                     ShrinkCase{"ToRow39999WithoutItsLastByte", 54 + 40000 * 32 - 3}),
                     testing::Values(0, 1)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).label) + (std::get<1>(info.param) ? "Turbo" : "Standard");
    });

}  // namespace
