// What a job takes from the machine: memory that does not grow with the
// image's height, and a job that still runs when no second thread can be had.
#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "filter/FilterParams.h"
#include "job/FileThread.h"
#include "job/ImageJob.h"
#include "tests/faults/FaultSupport.h"
#include "tests/support/RecordingJobUi.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestBmp.h"

#if defined(__SANITIZE_ADDRESS__)
#define TESSARO_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TESSARO_ADDRESS_SANITIZER 1
#endif
#endif

namespace {

#if !defined(TESSARO_ADDRESS_SANITIZER)
// Peak resident memory of one tessaro-cli run, in KiB; -1 when it failed.
// addressSpace: a limit on the run's virtual memory, in bytes; options go
// to the command before the input.
long PeakKibOfCli(const std::string& input, const std::string& output, rlim_t addressSpace = RLIM_INFINITY,
                  const std::vector<std::string>& options = {})
{
    std::vector<std::string> words = {TESSARO_CLI, "-q", "--force", "-o", output};
    words.insert(words.end(), options.begin(), options.end());
    words.push_back(input);
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const rlimit bound{addressSpace, addressSpace};
        setrlimit(RLIMIT_AS, &bound);
        const int devNull = open("/dev/null", O_WRONLY);
        dup2(devNull, STDERR_FILENO);
        execv(TESSARO_CLI, argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return usage.ru_maxrss;
}

// The least of a few runs: what the job needs, without the noise of one run.
long LeastPeakKib(const std::string& input, const std::string& output, const std::vector<std::string>& options = {})
{
    long least = -1;
    for (int run = 0; run < 3; ++run) {
        const long peak = PeakKibOfCli(input, output, RLIM_INFINITY, options);
        if (peak < 0)
            return -1;
        least = least < 0 ? peak : std::min(least, peak);
    }
    return least;
}

// Rows of 8 pixels (24 bytes, no padding): 20,000 and 200,000 of them. The
// job holds one strip of 69 rows whatever the height, so the peaks differ by
// no more than a run's noise; a job that kept anything per row or per strip
// (200,000 rows hold 4.8 MB, 3,125 strips) would show it. A wide image of
// moderate height shows that the measure sees the job's memory: at W = 4000
// the strip and output buffers and their spares alone take 4 x 828 KB.
TEST(JobMemory, DoesNotGrowWithTheImageHeight)
{
    TempDir dir;
    const auto write = [&](const std::string& name, std::int32_t width, std::int32_t height) {
        WriteFileBytes(dir / name, EncodeBmp(RandomImage(width, height, 9)));
        return dir / name;
    };
    const long shortPeak = LeastPeakKib(write("short.bmp", 8, 20000), dir / "out.bmp");
    const long tallPeak = LeastPeakKib(write("tall.bmp", 8, 200000), dir / "out.bmp");
    const long widePeak = LeastPeakKib(write("wide.bmp", 4000, 300), dir / "out.bmp");
    ASSERT_GT(shortPeak, 0);
    ASSERT_GT(tallPeak, 0);
    ASSERT_GT(widePeak, 0);

    EXPECT_LT(std::abs(tallPeak - shortPeak), 512)
        << "KiB at H = 20,000: " << shortPeak << ", at 200,000: " << tallPeak;
    EXPECT_GT(widePeak - shortPeak, 2 * 1024) << "KiB at W = 8: " << shortPeak << ", at W = 4000: " << widePeak;
}

// Past four lanes an image's filtering waits on its file work: a job given
// more takes four. Each lane holds a filter's rows and a strip in each of
// the walk's buffers; on a picture 4,000 pixels wide with nineteen strips of
// 128 rows for them, sixteen lanes took 86 MB against four's 42.
TEST(JobMemory, AnImageTakesAtMostFourLanes)
{
    TempDir dir;
    WriteFileBytes(dir / "wide.bmp", EncodeBmp(RandomImage(4000, 2400, 5)));
    const std::vector<std::string> descreen = {"--auto", "--screen-period", "4"};
    const auto lanes = [&](int count) {
        std::vector<std::string> options = descreen;
        options.insert(options.end(), {"-j", std::to_string(count)});
        return LeastPeakKib(dir / "wide.bmp", dir / "out.bmp", options);
    };
    const long four = lanes(4), sixteen = lanes(16);
    ASSERT_GT(four, 0);
    ASSERT_GT(sixteen, 0);
    EXPECT_LT(std::abs(sixteen - four), 3 * 1024) << "KiB with 4 lanes: " << four << ", with 16: " << sixteen;
}

// Batch schedulers bound a job's address space, not its resident memory:
// a job takes only the memory its path uses, so an image 4,194,304 pixels
// wide (12 MB a row, three rows) runs in twice what it keeps resident and
// a little more.
TEST(JobMemory, AddressSpaceStaysNearWhatTheJobUses)
{
    TempDir dir;
    const std::int32_t width = 4194304, height = 3;
    auto bytes = EncodeBmp(TestImage{0, height, {}});
    std::memcpy(&bytes[18], &width, 4);
    WriteFileBytes(dir / "wide.bmp", bytes);
    ASSERT_EQ(truncate((dir / "wide.bmp").c_str(), 54 + off_t{3} * width * height), 0);

    const long peakKib = PeakKibOfCli(dir / "wide.bmp", dir / "free.bmp");
    ASSERT_GT(peakKib, 0);
    const rlim_t bound = 2 * static_cast<rlim_t>(peakKib) * 1024 + (rlim_t{96} << 20);
    EXPECT_GT(PeakKibOfCli(dir / "wide.bmp", dir / "bounded.bmp", bound), 0)
        << "failed with " << (bound >> 20) << " MB of address space; resident peak " << peakKib / 1024 << " MB";
    EXPECT_EQ(ReadFileBytes(dir / "bounded.bmp"), ReadFileBytes(dir / "free.bmp"));
}

// The file thread keeps a request's result only until it is collected: a
// job's many strips leave nothing behind on the heap.
TEST(JobMemory, FileThreadReleasesEachResultWhenCollected)
{
    FileThread io;
    const auto strip = [&] {
        // A read and a write, collected as the job collects them.
        const int read = io.Start([] { return std::int64_t{0}; });
        const int write = io.Start([] { return std::int64_t{1}; });
        EXPECT_EQ(io.Collect(read), 0);
        EXPECT_EQ(io.Collect(write), 1);
    };
    for (int k = 0; k < 100; ++k)
        strip();
    const std::size_t before = mallinfo2().uordblks;
    for (int k = 0; k < 20000; ++k)
        strip();
    const std::size_t after = mallinfo2().uordblks;
    // 40,000 results kept as 8-byte numbers would be 320 KB.
    EXPECT_LT(after > before ? after - before : 0, 16u * 1024) << "bytes held after 20,000 strips";
}
#endif

// With no thread to be had (a process limit that only binds without root's
// rights), the file work runs in turn and the job writes the same file.
TEST(JobThreads, NoSecondThreadStillGivesTheSameOutput)
{
    TempDir dir;
    std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
    const std::string input = dir / "photo.bmp";
    WriteFileBytes(input, EncodeBmp(RandomImage(23, 200, 12)));
    RecordingJobUi reference;
    reference.inputPath = input;
    reference.outputPath = dir / "reference.bmp";
    ASSERT_EQ(RunImageJob(reference, reference.settings), JobOutcome::Finished);

    const std::string report = faults::InChild([&]() -> std::string {
        if (auto why = faults::BecomeUnprivileged(dir.path()); !why.empty())
            return why;
        const rlimit none{0, 0};
        if (setrlimit(RLIMIT_NPROC, &none) != 0)
            return std::string(faults::SkipMark) + "cannot limit the processes";
        try {
            std::thread([] {}).join();
            return std::string(faults::SkipMark) + "threads start in spite of the limit";
        } catch (const std::system_error&) {
        }
        RecordingJobUi job;
        job.inputPath = input;
        job.outputPath = dir / "out.bmp";
        const auto outcome = RunImageJob(job, job.settings);
        if (outcome != JobOutcome::Finished)
            return "job failed: " + testing::PrintToString(job.events);
        if (job.positions != std::vector<long long>{0, 64, 128, 192})
            return "progress " + testing::PrintToString(job.positions);
        return "";
    });
    if (faults::IsSkip(report))
        GTEST_SKIP() << report;
    EXPECT_EQ(report, "");
    EXPECT_EQ(ReadFileBytes(dir / "out.bmp"), ReadFileBytes(dir / "reference.bmp"));
}

}  // namespace
