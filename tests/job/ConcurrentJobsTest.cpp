// Jobs share nothing: two jobs on two threads in one process give the bytes
// each gives alone, and one image filtered on several lanes gives the bytes
// of one lane. Built on its own so that the ThreadSanitizer build (test.sh)
// runs just this.
#include <gtest/gtest.h>

#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "job/ImageJob.h"
#include "tests/support/RecordingJobUi.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestBmp.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// One image and the settings it is filtered with. As elsewhere in these tests, a negative height
// makes a top-down BMP, so {64, -201} is 201 rows stored top row first.
struct JobCase {
    std::int32_t width;
    std::int32_t height;
    JobSettings settings;
};

JobSettings Measured(double period)
{
    JobSettings settings;
    settings.mode = DescreenMode::Measured;
    settings.screenPeriod = period;
    return settings;
}

const std::vector<JobCase>& Cases()
{
    // Built on the first call, which SetUp makes before a test starts its threads; after that both
    // threads only read it.
    static const std::vector<JobCase> cases = {
        {97, 300, FilterSettings{}},
        {64, -201, FilterSettings{{150, 60, 4, 6}, true, true}},
        {3, 700, FilterSettings{{200, 120, 1, 0}, false, true}},
        {130, 129, Measured(4)},
        {41, 333, Measured(9.5)},
        // Wide enough for a part of the columns on each of several lanes.
        {1700, 150, Measured(4.4)},
    };
    return cases;
}

// Needs the input that SetUp wrote for case k. The settings come by value, so setting the lanes
// leaves the shared table alone, and the tag keeps the outputs of different runs apart: case 2
// gives out2alone.bmp and out2together.bmp.
Bytes RunJob(const TempDir& dir, std::size_t k, JobSettings settings, int lanes, const std::string& tag)
{
    const std::string input = dir / ("in" + std::to_string(k) + ".bmp");
    const std::string output = dir / ("out" + std::to_string(k) + tag + ".bmp");
    RecordingJobUi job;
    job.inputPath = input;
    job.outputPath = output;
    settings.lanes = lanes;
    EXPECT_EQ(RunImageJob(job, settings), JobOutcome::Finished) << testing::PrintToString(job.warnings);
    return ReadFileBytes(output);
}

class ConcurrentJobs : public testing::Test {
protected:
    void SetUp() override
    {
        // The case number is also the seed.
        for (std::size_t k = 0; k < Cases().size(); ++k)
            WriteFileBytes(dir / ("in" + std::to_string(k) + ".bmp"),
                           EncodeBmp(RandomImage(Cases()[k].width, Cases()[k].height, static_cast<std::uint32_t>(k))));
    }

    TempDir dir;
};

TEST_F(ConcurrentJobs, TwoJobsOnTwoThreadsGiveTheBytesOfOneAfterTheOther)
{
    std::vector<Bytes> alone;
    for (std::size_t k = 0; k < Cases().size(); ++k)
        alone.push_back(RunJob(dir, k, Cases()[k].settings, 1, "alone"));

    // Sized in full beforehand, so that each thread assigns only its own elements and nothing
    // reallocates under the other.
    std::vector<Bytes> together(Cases().size());
    {
        std::latch start(2);
        // Declared after the latch, so the threads are joined at the end of the block before the
        // latch goes, and before the results are compared.
        std::vector<std::jthread> threads;
        for (int t = 0; t < 2; ++t)
            threads.emplace_back([&, t] {
                // Neither thread begins its first job until both are here, so that the jobs
                // overlap.
                start.arrive_and_wait();
                // With six cases, thread 0 takes 0, 2 and 4, and thread 1 takes 1, 3 and 5.
                for (std::size_t k = static_cast<std::size_t>(t); k < Cases().size(); k += 2)
                    together[k] = RunJob(dir, k, Cases()[k].settings, 1, "together");
            });
    }
    for (std::size_t k = 0; k < Cases().size(); ++k)
        EXPECT_TRUE(together[k] == alone[k]) << "job " << k;
}

TEST_F(ConcurrentJobs, AnImageOnSeveralLanesGivesTheBytesOfOne)
{
    for (std::size_t k = 0; k < Cases().size(); ++k) {
        SCOPED_TRACE("job " + std::to_string(k));
        const Bytes one = RunJob(dir, k, Cases()[k].settings, 1, "one");
        for (const int lanes : {2, 3})
            EXPECT_TRUE(RunJob(dir, k, Cases()[k].settings, lanes, std::to_string(lanes)) == one) << lanes << " lanes";
    }
}

}  // namespace
