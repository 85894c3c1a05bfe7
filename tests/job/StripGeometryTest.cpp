// The strip walk for the image heights of the job's worked examples.
#include <gtest/gtest.h>

#include <vector>

#include "job/StripGeometry.h"

namespace {

// Checks how an image's rows are divided into strips, against tables of expected values. Walk
// calls StripAt from row 0 and moves on by each strip's new rows until the height is reached, and
// the parameterized test compares that list with the table entry. A strip carries 4 rows from the
// one before, so its row count is the new rows plus 4. The remaining tests look at the first and
// last written rows and at the block sizes for a width.
struct StripExpectation {
    std::int64_t firstNewRow;
    int newRows;
    int stripRows;
    int rowsWritten;
};

struct WalkCase {
    std::int64_t height;
    std::vector<StripExpectation> strips;
};

std::vector<Strip> Walk(std::int64_t rows)
{
    std::vector<Strip> strips;
    // The step comes from the strip just added, so the list is not empty when it is read. For 65
    // rows it goes 0, 64 and then 67, which ends the walk.
    for (std::int64_t r = 0; r < rows; r += strips.back().newRows)
        strips.push_back(StripAt(r, rows));
    return strips;
}

void PrintTo(const WalkCase& c, std::ostream* os)
{
    *os << "H = " << c.height;
}

class StripWalk : public testing::TestWithParam<WalkCase> {};

TEST_P(StripWalk, FollowsTheWorkedExamples)
{
    const WalkCase& c = GetParam();
    const std::vector<Strip> strips = Walk(c.height);
    ASSERT_EQ(strips.size(), c.strips.size());
    std::int64_t written = 0;
    for (std::size_t k = 0; k < strips.size(); ++k) {
        SCOPED_TRACE("strip " + std::to_string(k));
        EXPECT_EQ(strips[k].firstNewRow, c.strips[k].firstNewRow);
        EXPECT_EQ(strips[k].newRows, c.strips[k].newRows);
        EXPECT_EQ(strips[k].rows(), c.strips[k].stripRows);
        EXPECT_EQ(strips[k].rowsWritten(), c.strips[k].rowsWritten);
        written += strips[k].rowsWritten();
    }
    EXPECT_EQ(written, c.height) << "every image row is written once";
}

// (r, L, rows in strip, rows written) per strip.
INSTANTIATE_TEST_SUITE_P(
    Heights, StripWalk,
    testing::Values(WalkCase{1, {{0, 3, 7, 1}}}, WalkCase{50, {{0, 52, 56, 50}}}, WalkCase{62, {{0, 64, 68, 62}}},
                    WalkCase{63, {{0, 65, 69, 63}}}, WalkCase{64, {{0, 64, 68, 64}}},
                    WalkCase{65, {{0, 64, 68, 62}, {64, 3, 7, 3}}}, WalkCase{127, {{0, 64, 68, 62}, {64, 65, 69, 65}}},
                    WalkCase{128, {{0, 64, 68, 62}, {64, 64, 68, 66}}},
                    WalkCase{200, {{0, 64, 68, 62}, {64, 64, 68, 64}, {128, 64, 68, 64}, {192, 10, 14, 10}}}),
    [](const auto& info) { return "H" + std::to_string(info.param.height); });

TEST(StripWalk, WrittenRowsOfTheFirstStripSkipTheBlackRowsAhead)
{
    // Strip row i is image row r + i - 4, so the first strip ends at image row 61 (65 - 4) and the
    // next one starts at 62 (64 + 2 - 4), with no gap or overlap.
    const Strip first = StripAt(0, 200);
    EXPECT_EQ(first.firstWritten, 4);
    EXPECT_EQ(first.lastWritten, 65);
    const Strip later = StripAt(64, 200);
    EXPECT_EQ(later.firstWritten, 2);
    EXPECT_EQ(later.lastWritten, 65);
}

TEST(StripWalk, LastStripReadsTwoRowsPastTheEndUnlessTheImageEndsWithIt)
{
    const Strip past = StripAt(192, 200);  // 8 rows left
    EXPECT_EQ(past.newRows, 10);
    EXPECT_EQ(past.rowsInFile, 8);
    EXPECT_FALSE(past.endsWithImage);

    const Strip exact = StripAt(64, 128);
    EXPECT_EQ(exact.rowsInFile, 64);
    EXPECT_TRUE(exact.endsWithImage);
    EXPECT_EQ(exact.lastWritten, 67) << "the last two image rows come from strip rows 66 and 67";
}

TEST(StripBlocks, SizesGrowWithTheWidthOnlyAndRefuseWhatCannotBeRepresented)
{
    const auto sizes = StripBlockSizesFor(100);
    ASSERT_TRUE(sizes);
    EXPECT_EQ(sizes->rowBytes, 300u);
    // 69 rows hold the longest strip: 63 rows left give 65 new ones, plus the 4 carried.
    EXPECT_EQ(sizes->blockBytes, 300u * 69);
    EXPECT_EQ(sizes->carryBytes, 300u * 4);

    EXPECT_FALSE(StripBlockSizesFor(-1));
    EXPECT_TRUE(StripBlockSizesFor(0));
    // 3 * W * 69 * 4 fits in 64 bits for any 32-bit width.
    EXPECT_TRUE(StripBlockSizesFor(2147483647));
}

}  // namespace
