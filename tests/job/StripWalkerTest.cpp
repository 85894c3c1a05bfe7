// The chunked strip walk against the walk taken one strip at a time, as the
// job was first written: the same rows reach the strip function, the same
// rows are written in the same order, and the same progress is reported,
// however the walk is cut into chunks and lanes, and wherever it fails.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "job/StripGeometry.h"
#include "job/StripWalker.h"
#include "tests/support/MemoryRows.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A stand-in for a filter pass that shows any mistake in the rows it gets:
// each output sample mixes the sample two rows above, itself, two rows below
// and the strip's number, so a wrong row, order or strip leaves a trace.
void MixStrip(const StripWork& w, std::size_t rowBytes)
{
    for (int y = 2; y <= w.span.rows - 3; ++y)
        for (std::size_t b = 0; b < rowBytes; ++b) {
            const auto at = [&](int row) { return w.strip[static_cast<std::size_t>(row) * rowBytes + b]; };
            w.output[static_cast<std::size_t>(y) * rowBytes + b] =
                static_cast<std::uint8_t>(at(y - 2) + 3 * at(y) + 5 * at(y + 2) + 7 * w.index);
        }
}

struct WalkRecord {
    WalkEnd end = WalkEnd::Finished;
    Bytes written;
    std::vector<std::int64_t> positions;
};

// The walk one strip at a time: a 69-row strip buffer, a carry of 4 rows.
WalkRecord WalkOneStripAtATime(const Bytes& image, std::size_t rowBytes, std::int64_t rows, std::int64_t available,
                               std::int64_t accepted)
{
    WalkRecord record;
    MemorySource source(image, rowBytes, available);
    MemorySink sink(rowBytes, accepted);
    Bytes strip(BlockRows * rowBytes), output(BlockRows * rowBytes, 0xEE), carry(CarriedRows * rowBytes, 0);
    for (std::int64_t r = 0, k = 0; r < rows; ++k) {
        const Strip s = StripAt(r, rows);
        std::memcpy(strip.data(), carry.data(), carry.size());
        std::memset(strip.data() + CarriedRows * rowBytes, 0, s.newRows * rowBytes);
        if (source.ReadRows(strip.data() + CarriedRows * rowBytes, nullptr, s.rowsInFile) != s.rowsInFile) {
            record.end = WalkEnd::ReadFailed;
            break;
        }
        std::memcpy(carry.data(), strip.data() + s.newRows * rowBytes, carry.size());
        StripWork work;
        work.index = k;
        work.span.rows = s.rows();
        work.strip = strip.data();
        work.output = output.data();
        MixStrip(work, rowBytes);
        if (s.endsWithImage)
            std::memcpy(output.data() + (s.newRows + 2) * rowBytes, strip.data() + (s.newRows + 2) * rowBytes,
                        2 * rowBytes);
        if (sink.WriteRows(output.data() + s.firstWritten * rowBytes, nullptr, s.rowsWritten()) != s.rowsWritten()) {
            record.end = WalkEnd::WriteFailed;
            break;
        }
        record.positions.push_back(r);
        r += s.newRows;
    }
    record.written = sink.written;
    return record;
}

WalkRecord WalkInChunks(const Bytes& image, std::size_t rowBytes, std::int64_t rows, std::int64_t available,
                        std::int64_t accepted, const WalkOptions& options)
{
    WalkRecord record;
    MemorySource source(image, rowBytes, available);
    MemorySink sink(rowBytes, accepted);
    const ClassicStripPlan plan(rows);
    StripWalker walker(plan, rowBytes, rows, options);
    std::mutex lanesSeen;
    std::vector<std::int64_t> lastIndexOfLane(options.lanes, -1);
    record.end = walker.Run(
        source, sink,
        [&](const StripWork& work) {
            {
                std::lock_guard lock(lanesSeen);
                EXPECT_GT(work.index, lastIndexOfLane.at(work.lane)) << "a lane's strips come in order";
                lastIndexOfLane[work.lane] = work.index;
            }
            MixStrip(work, rowBytes);
        },
        [&](std::int64_t row) { record.positions.push_back(row); });
    record.written = sink.written;
    return record;
}

Bytes Pattern(std::size_t bytes, unsigned seed)
{
    Bytes image(bytes);
    for (std::size_t i = 0; i < bytes; ++i)
        image[i] = static_cast<std::uint8_t>((i * 2654435761u + seed) >> 13);
    return image;
}

struct WalkCase {
    std::int64_t rows;
    std::size_t rowBytes;
    std::size_t chunkBytes;  // small values force many chunks
    int lanes;
    bool fileThread;
};

void PrintTo(const WalkCase& c, std::ostream* os)
{
    *os << "H " << c.rows << ", row " << c.rowBytes << " bytes, chunks of " << c.chunkBytes << ", " << c.lanes
        << " lanes" << (c.fileThread ? "" : ", no file thread");
}

class ChunkedWalk : public testing::TestWithParam<WalkCase> {};

TEST_P(ChunkedWalk, IsTheWalkOneStripAtATime)
{
    const WalkCase& c = GetParam();
    const Bytes image = Pattern(c.rows * c.rowBytes, 7);
    const WalkOptions options{c.lanes, c.fileThread, c.chunkBytes, 0};
    // Whole; the input running dry inside a strip, at a strip's end and at
    // the last row; the output refusing at several places.
    const std::vector<std::pair<std::int64_t, std::int64_t>> limits = {
        {c.rows, c.rows}, {c.rows / 2 + 1, c.rows}, {64, c.rows}, {c.rows - 1, c.rows}, {c.rows, c.rows / 3},
        {c.rows, 62},     {c.rows, c.rows - 1}};
    for (const auto& [available, accepted] : limits) {
        SCOPED_TRACE("rows available " + std::to_string(available) + ", accepted " + std::to_string(accepted));
        const WalkRecord expected = WalkOneStripAtATime(image, c.rowBytes, c.rows, available, accepted);
        const WalkRecord actual = WalkInChunks(image, c.rowBytes, c.rows, available, accepted, options);
        EXPECT_EQ(actual.end, expected.end);
        EXPECT_EQ(actual.positions, expected.positions);
        ASSERT_EQ(actual.written.size(), expected.written.size());
        EXPECT_TRUE(actual.written == expected.written) << "the rows written differ";
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, ChunkedWalk,
                         testing::Values(WalkCase{1, 3, 1, 1, true}, WalkCase{63, 6, 1, 1, true},
                                         WalkCase{64, 6, 1, 2, true}, WalkCase{65, 3, 1, 2, true},
                                         WalkCase{127, 9, 200, 2, true}, WalkCase{128, 9, 1, 2, false},
                                         WalkCase{1000, 3, 700, 2, true}, WalkCase{1000, 3, 700, 1, false},
                                         WalkCase{4097, 12, 4000, 2, true}, WalkCase{4095, 5, 64 * 5 * 3, 3, true},
                                         WalkCase{300, 30, 1 << 20, 2, true}));

// An image without pixels goes out at once, whatever its height.
TEST(StripWalker, AnImageWithoutPixelsIsWrittenInOneGo)
{
    const Bytes none;
    MemorySource source(none, 0, 0);
    MemorySink sink(0, 1'000'000'000);
    const ClassicStripPlan plan(1'000'000'000);
    StripWalker walker(plan, 0, 1'000'000'000);
    int strips = 0;
    const WalkEnd end = walker.Run(
        source, sink, [&](const StripWork&) { ++strips; }, [](std::int64_t) {});
    EXPECT_EQ(end, WalkEnd::Finished);
    EXPECT_EQ(sink.rowsWritten, 1'000'000'000);
    EXPECT_EQ(strips, 0);
}

// A walk starts no more lanes than it has runs of strips to hand out: a
// short image on a machine of many cores holds no filter per idle core.
TEST(StripWalker, StartsNoMoreLanesThanItHasWorkFor)
{
    struct Case {
        std::int64_t rows;
        std::size_t rowBytes;
        int lanesAsked;
        int lanesStarted;
    };
    // A strip is 64 new rows; a lane takes strips of at least 32 KB at a time.
    const Case cases[] = {
        {3, 12 << 20, 8, 1},  // one strip
        {200, 60000, 8, 4},   // four strips of 3.8 MB, one take each
        {200, 60000, 2, 2},   // as many as asked
        {1000, 3, 8, 1},      // 16 strips of 192 bytes: all in one take
        {64 * 400, 3, 8, 3},  // 400 such strips: takes of 170 strips
    };
    for (const Case& c : cases) {
        const ClassicStripPlan plan(c.rows);
        const StripWalker walker(plan, c.rowBytes, c.rows, WalkOptions{c.lanesAsked, true});
        EXPECT_EQ(walker.Lanes(), c.lanesStarted) << c.rows << " rows of " << c.rowBytes << " bytes";
    }
}

// The walk of a filter that sees its rows with context: every strip gets the
// image's rows around its own, and the rows it produces land in order. The
// stand-in filter produces, for each of its rows, the sum of the rows it was
// given around it, so a wrong window or a wrong place shows.
class ContextWalk : public testing::TestWithParam<std::tuple<int, int, int>> {};

TEST_P(ContextWalk, EveryStripSeesItsContext)
{
    const auto [rows, newRows, context] = GetParam();
    const std::size_t rowBytes = 5, asideBytes = 2;
    const Bytes image = Pattern(rows * rowBytes, 3);
    Bytes expected(rows * rowBytes);
    for (int y = 0; y < rows; ++y)
        for (std::size_t b = 0; b < rowBytes; ++b) {
            int sum = 0;
            for (int r = std::max(0, y - context); r <= std::min(rows - 1, y + context); ++r)
                sum += image[r * rowBytes + b];
            expected[y * rowBytes + b] = static_cast<std::uint8_t>(sum);
        }
    for (const bool byColumns : {false, true})
        for (const int lanes : {1, 2, 3}) {
            SCOPED_TRACE(std::to_string(lanes) + " lanes" + (byColumns ? ", by columns" : ""));
            const ContextStripPlan plan(rows, newRows, context);
            WalkOptions options{lanes, true, 64, asideBytes};
            options.byColumns = byColumns;
            StripWalker walker(plan, rowBytes, rows, options);
            MemorySource source(image, rowBytes, rows, asideBytes);
            MemorySink sink(rowBytes, rows, asideBytes);
            std::vector<std::int64_t> positions;
            // Which strip each part had last, and which parts are being filtered.
            std::mutex partsSeen;
            std::vector<std::int64_t> lastOfPart(walker.Lanes(), -1);
            std::vector<bool> partBusy(walker.Lanes(), false);
            const WalkEnd end = walker.Run(
                source, sink,
                [&](const StripWork& w) {
                    const int parts = byColumns ? walker.Lanes() : 1;
                    ASSERT_EQ(w.parts, parts);
                    {
                        std::lock_guard lock(partsSeen);
                        if (byColumns) {
                            EXPECT_EQ(w.index, lastOfPart.at(w.part) + 1) << "a part goes down strip after strip";
                            EXPECT_FALSE(partBusy[w.part]) << "a part on two lanes at once";
                            partBusy[w.part] = true;
                        }
                        lastOfPart[w.part] = w.index;
                    }
                    // The part's bytes of each row; every byte is in one part.
                    const std::size_t from = rowBytes * w.part / parts, to = rowBytes * (w.part + 1) / parts;
                    for (std::int64_t y = w.span.firstOut; y < w.span.EndOut(); ++y)
                        for (std::size_t b = from; b < to; ++b) {
                            int sum = 0;
                            for (std::int64_t r = std::max<std::int64_t>(w.span.firstRow, y - context);
                                 r <= std::min<std::int64_t>(w.span.EndRow() - 1, y + context); ++r)
                                sum += w.strip[(r - w.span.firstRow) * rowBytes + b];
                            w.output[(y - w.span.firstRow) * rowBytes + b] = static_cast<std::uint8_t>(sum);
                        }
                    std::lock_guard lock(partsSeen);
                    partBusy[w.part] = false;
                },
                [&](std::int64_t row) { positions.push_back(row); });
            ASSERT_EQ(end, WalkEnd::Finished);
            EXPECT_TRUE(sink.written == expected);
            // The aside bytes come out with their rows: each row's number.
            ASSERT_EQ(sink.asides.size(), rows * asideBytes);
            for (int y = 0; y < rows; ++y)
                ASSERT_EQ(sink.asides[y * asideBytes] | sink.asides[y * asideBytes + 1] << 8, y & 0xFFFF)
                    << "row " << y;
            ASSERT_EQ(positions.size(), static_cast<std::size_t>(plan.Count()));
            for (std::size_t k = 0; k < positions.size(); ++k)
                EXPECT_EQ(positions[k], static_cast<std::int64_t>(k) * newRows);
        }
}

INSTANTIATE_TEST_SUITE_P(Shapes, ContextWalk,
                         testing::Values(std::tuple{1, 16, 3}, std::tuple{17, 16, 3}, std::tuple{100, 16, 11},
                                         std::tuple{640, 64, 50}, std::tuple{1000, 7, 0}));

}  // namespace
