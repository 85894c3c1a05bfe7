// Memory that runs out anywhere in a job: each allocation the job makes is
// failed in turn, on any of its threads, and every time the job either ends
// as it would have or fails with its out-of-memory warning, holding nothing
// and leaving no file behind.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <set>

#include "formats/FileFormat.h"
#include "job/Batch.h"
#include "job/ImageJob.h"
#include "tests/formats/FormatsTestSupport.h"
#include "tests/support/RecordingJobUi.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestBmp.h"

namespace {

// The number of allocations still to succeed before one fails; below zero,
// none fails. Every allocation counts itself in `allocations`.
std::atomic<long long> failAfter{-1};
std::atomic<long long> allocations{0};

void* Allocate(std::size_t size, std::size_t alignment)
{
    allocations.fetch_add(1);
    if (failAfter.fetch_sub(1) == 0)
        throw std::bad_alloc();
    size = size == 0 ? 1 : size;
    void* p = alignment <= alignof(std::max_align_t)
                  ? std::malloc(size)
                  : std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}

}  // namespace

void* operator new(std::size_t size)
{
    return Allocate(size, 0);
}
void* operator new[](std::size_t size)
{
    return Allocate(size, 0);
}
void* operator new(std::size_t size, std::align_val_t alignment)
{
    return Allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return Allocate(size, static_cast<std::size_t>(alignment));
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}

namespace {

namespace fs = std::filesystem;

struct JobCase {
    const char* name;
    DescreenMode mode;
    int lanes;
};

class AllocationFailure : public testing::TestWithParam<JobCase> {
protected:
    // A picture several chunks tall, so that the file thread and the lanes
    // both have work when an allocation fails.
    std::string WriteInput()
    {
        const std::string path = dir / "scan.png";
        if (GetParam().mode == DescreenMode::Classic) {
            WriteFileBytes(dir / "scan.bmp", EncodeBmp(RandomImage(301, 1100, 7)));
            return dir / "scan.bmp";
        }
        const auto page =
            formats::test::MakePage(301, 700, 3, formats::ExtraSample::None, 8, formats::FileFormat::Png, 7);
        EXPECT_FALSE(formats::test::WritePages(formats::FileFormat::Png, path, {page}));
        return path;
    }

    // Runs the job with the given allocation failing (-1: none).
    JobOutcome Run(RecordingJobUi& ui, const std::string& input, JobReport& report, long long failing = -1)
    {
        ui.inputPath = input;
        ui.outputPath = Output();
        JobSettings settings = ui.settings;
        settings.mode = GetParam().mode;
        settings.screenPeriod = GetParam().mode == DescreenMode::Measured ? 4.0 : 0.0;
        settings.lanes = GetParam().lanes;
        failAfter = failing;
        const JobOutcome outcome = RunImageJob(ui, settings, &report);
        failAfter = -1;
        return outcome;
    }

    std::string Output() const { return dir / (GetParam().mode == DescreenMode::Classic ? "out.bmp" : "out.png"); }

    // The descriptors this process holds open.
    static std::set<std::string> OpenDescriptors()
    {
        std::set<std::string> open;
        std::error_code gone;  // the iterator's own descriptor is gone when read
        for (const auto& entry : fs::directory_iterator("/proc/self/fd"))
            open.insert(entry.path().filename().string() + " " + fs::read_symlink(entry.path(), gone).string());
        return open;
    }

    std::set<std::string> Names() const
    {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir.path()))
            names.insert(entry.path().filename().string());
        return names;
    }

    TempDir dir;
};

TEST_P(AllocationFailure, EveryFailureEndsTheJobCleanly)
{
    const std::string input = WriteInput();
    const std::set<std::string> before = Names();
    const std::set<std::string> filesBefore = OpenDescriptors();

    RecordingJobUi clean;
    JobReport cleanReport;
    clean.inputPath = input;
    allocations = 0;
    ASSERT_EQ(Run(clean, input, cleanReport), JobOutcome::Finished) << testing::PrintToString(clean.warnings);
    const long long count = allocations.load();
    const std::vector<std::uint8_t> expected = ReadFileBytes(Output());
    fs::remove(Output());

    int failed = 0;
    for (long long n = 0; n < count; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(count) + " fails");
        RecordingJobUi ui;
        JobReport report;
        JobOutcome outcome = JobOutcome::Cancelled;
        try {
            outcome = Run(ui, input, report, n);
        } catch (const std::bad_alloc&) {
            failAfter = -1;
            FAIL() << "the allocation failure escaped the job";
        }
        if (outcome == JobOutcome::Finished) {
            // The failed allocation was one the job could do without.
            EXPECT_EQ(ReadFileBytes(Output()), expected);
            fs::remove(Output());
        } else {
            ++failed;
            ASSERT_EQ(outcome, JobOutcome::Failed);
            EXPECT_EQ(report.problem, JobProblem::NoMemory);
            EXPECT_EQ(ui.cursorDepth, 0);
        }
        ASSERT_EQ(Names(), before);
        ASSERT_EQ(OpenDescriptors().size(), filesBefore.size()) << testing::PrintToString(OpenDescriptors());
        if (HasFailure())
            break;
    }
    EXPECT_GT(failed, 0);
}

// Two images side by side in a batch: whichever allocation fails, on
// whichever thread, each image ends written whole or failed with nothing
// under its name, and the batch goes on.
TEST(AllocationFailureInABatch, EachItemEndsWrittenOrFailed)
{
    TempDir dir;
    const std::vector<BatchItem> items = {{dir / "a.bmp", dir / "out-a.bmp"}, {dir / "b.bmp", dir / "out-b.bmp"}};
    WriteFileBytes(items[0].input, EncodeBmp(RandomImage(203, 700, 1)));
    WriteFileBytes(items[1].input, EncodeBmp(RandomImage(97, 900, 2)));
    struct Quiet : BatchObserver {
        void Finished(const ItemReport&) override {}
    } observer;
    BatchOptions options;
    options.jobs = 2;
    options.replace = true;

    allocations = 0;
    ASSERT_EQ(RunBatch(items, options, observer).written, 2u);
    const long long count = allocations.load();
    std::vector<std::vector<std::uint8_t>> expected;
    for (const BatchItem& item : items) {
        expected.push_back(ReadFileBytes(item.output));
        fs::remove(item.output);
    }
    for (long long n = 0; n < count; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(count) + " fails");
        failAfter = n;
        const BatchSummary summary = RunBatch(items, options, observer);
        failAfter = -1;
        EXPECT_EQ(summary.written + summary.failed, 2u);
        for (std::size_t k = 0; k < items.size(); ++k) {
            if (fs::exists(items[k].output)) {
                EXPECT_EQ(ReadFileBytes(items[k].output), expected[k]);
                fs::remove(items[k].output);
            }
        }
        ASSERT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
        if (HasFailure())
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(Jobs, AllocationFailure,
                         testing::Values(JobCase{"ClassicOneLane", DescreenMode::Classic, 1},
                                         JobCase{"ClassicTwoLanes", DescreenMode::Classic, 2},
                                         JobCase{"MeasuredTwoLanes", DescreenMode::Measured, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
