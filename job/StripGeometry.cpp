// Block sizes and the strips of the walk.
#include "job/StripGeometry.h"

#include "job/StripPlan.h"

#include <algorithm>
#include <limits>

// Works out buffer sizes for a width, the rows each strip reads and writes, and the grouping of
// strips into chunks. Strips overlap: each begins with four rows before its new ones, and holds
// back rows that still lack context for the next strip to write. Chunks take their row range from
// a strip plan, which must outlive the ChunkPlan.
std::optional<StripBlockSizes> StripBlockSizesFor(std::int32_t width)
{
    if (width < 0)
        return std::nullopt;
    const std::uint64_t rowBytes = 3 * std::uint64_t{static_cast<std::uint32_t>(width)};
    std::uint64_t blockBytes = 0;
    // Each plane holds blockBytes 32-bit elements: that product must fit too.
    std::uint64_t planeBytes = 0;
    if (__builtin_mul_overflow(rowBytes, std::uint64_t{BlockRows}, &blockBytes) ||
        __builtin_mul_overflow(blockBytes, std::uint64_t{sizeof(std::int32_t)}, &planeBytes) ||
        planeBytes > std::numeric_limits<std::size_t>::max() / 2)
        return std::nullopt;
    return StripBlockSizes{static_cast<std::size_t>(rowBytes), static_cast<std::size_t>(blockBytes),
                           static_cast<std::size_t>(rowBytes * CarriedRows)};
}

Strip StripAt(std::int64_t r, std::int64_t rows)
{
    Strip strip{};
    strip.firstNewRow = r;
    // With 130 rows, the strip at 128 asks for 130 % 64 + 2 = 4 rows, of which the image holds 2.
    // It writes strip rows 2 to 5, image rows 126 to 129.
    strip.newRows = r + StripNewRows > rows ? static_cast<int>(rows % StripNewRows) + StripMargin : StripNewRows;
    strip.rowsInFile = static_cast<int>(std::min<std::int64_t>(strip.newRows, rows - r));
    strip.endsWithImage = r + strip.newRows == rows;
    strip.firstWritten = r == 0 ? CarriedRows : StripMargin;
    strip.lastWritten = strip.endsWithImage ? strip.newRows + 3 : strip.newRows + 1;
    return strip;
}

std::int64_t StripCount(std::int64_t rows)
{
    return rows <= 0 ? 0 : (rows + StripNewRows - 1) / StripNewRows;
}

// Ten strips at four per chunk give three chunks, the last with two strips. A stripsPerChunk below
// 1 counts as 1, which also keeps the division from zero.
ChunkPlan::ChunkPlan(const StripPlan& strips, std::int64_t stripsPerChunk)
    : strips_(strips), stripsPerChunk_(std::max<std::int64_t>(stripsPerChunk, 1)),
      count_((strips.Count() + stripsPerChunk_ - 1) / stripsPerChunk_)
{
}

// c must be below Count(), as the last strip is looked up at endStrip - 1.
Chunk ChunkPlan::At(std::int64_t c) const
{
    Chunk chunk;
    chunk.firstStrip = c * stripsPerChunk_;
    chunk.endStrip = std::min(chunk.firstStrip + stripsPerChunk_, strips_.Count());
    chunk.firstRow = strips_.At(chunk.firstStrip).firstRow;
    chunk.endRow = strips_.At(chunk.endStrip - 1).EndRow();
    return chunk;
}

std::int64_t ChunkPlan::MaxRows() const
{
    std::int64_t most = 0;
    for (std::int64_t c = 0; c < count_; ++c)
        most = std::max(most, At(c).rows());
    return most;
}
