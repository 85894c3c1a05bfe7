// Sizes of the strip walk, and the blocks it needs for an image width.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

inline constexpr int StripNewRows = 64;  // new rows read for every strip but the last
inline constexpr int CarriedRows = 4;    // rows of the previous strip ahead of the new ones
inline constexpr int StripMargin = 2;    // rows at each end that a pass reads but does not produce
// Room for the longest strip: the last one when H mod 64 is 63 reads 65 rows.
inline constexpr int BlockRows = CarriedRows + StripNewRows + 1;

struct StripBlockSizes {
    std::size_t rowBytes;    // 3 * W
    std::size_t blockBytes;  // strip and output buffer, BlockRows rows; also each plane's element count
    std::size_t carryBytes;  // the carried rows
};

// Nothing when W is negative or a size cannot be represented.
std::optional<StripBlockSizes> StripBlockSizesFor(std::int32_t width);

// One strip of the walk over an image of `rows` rows.
struct Strip {
    std::int64_t firstNewRow;  // image row of strip row 4
    int newRows;               // L: rows asked of the file, or past its end
    int rowsInFile;            // of those, the rows the image holds; the rest read as zero
    int firstWritten;          // strip rows firstWritten..lastWritten go to the output
    int lastWritten;
    bool endsWithImage;  // the new rows end exactly at the image's last row

    int rows() const { return CarriedRows + newRows; }
    int rowsWritten() const { return lastWritten - firstWritten + 1; }
};

// The strip whose first new row is image row r (0, 64, 128, ...).
//
// Every strip reads 64 new rows except the last when fewer remain: it reads
// what remains plus two rows past the end, as context after the last row.
// The first strip skips strip rows 2 and 3, which stand for the black rows
// ahead of the image; every later strip starts with the two rows that the
// strip before could not finish. A strip that ends exactly with the image
// also writes its last two rows, which have no context after them.
Strip StripAt(std::int64_t r, std::int64_t rows);

// Strips are numbered from 0; strip k begins at image row 64 k.
std::int64_t StripCount(std::int64_t rows);

// A run of consecutive strips that a walk reads, filters and writes as one:
// its buffer holds image rows firstRow..endRow-1, from what strip k0 sees
// first to what strip k1-1 sees last (rows ahead of and past the image
// read as zero).
struct Chunk {
    std::int64_t firstStrip = 0;  // k0
    std::int64_t endStrip = 0;    // k1
    std::int64_t firstRow = 0;
    std::int64_t endRow = 0;

    std::int64_t rows() const { return endRow - firstRow; }
};

class StripPlan;

// The chunks of a walk, stripsPerChunk strips each but the last.
class ChunkPlan {
public:
    ChunkPlan(const StripPlan& strips, std::int64_t stripsPerChunk);

    std::int64_t Count() const { return count_; }
    Chunk At(std::int64_t c) const;
    // The most rows any chunk's buffer must hold.
    std::int64_t MaxRows() const;

private:
    const StripPlan& strips_;
    std::int64_t stripsPerChunk_;
    std::int64_t count_;
};
