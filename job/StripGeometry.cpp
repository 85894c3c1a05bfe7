// Block sizes and the strips of the walk.
#include "job/StripGeometry.h"

#include <algorithm>
#include <limits>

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

ChunkPlan::ChunkPlan(std::int64_t rows, std::int64_t stripsPerChunk)
    : rows_(rows), stripsPerChunk_(std::max<std::int64_t>(stripsPerChunk, 1)), strips_(StripCount(rows)),
      count_((strips_ + stripsPerChunk_ - 1) / stripsPerChunk_)
{
}

Chunk ChunkPlan::At(std::int64_t c) const
{
    Chunk chunk;
    chunk.firstStrip = c * stripsPerChunk_;
    chunk.endStrip = std::min(chunk.firstStrip + stripsPerChunk_, strips_);
    chunk.firstRow = chunk.firstStrip * StripNewRows - CarriedRows;
    const Strip last = StripAt((chunk.endStrip - 1) * StripNewRows, rows_);
    chunk.endRow = last.firstNewRow + last.newRows;
    return chunk;
}

std::int64_t ChunkPlan::MaxRows() const
{
    if (count_ == 0)
        return 0;
    // Every chunk but the last holds whole strips of 64 new rows; the last
    // may be shorter, or one row longer when its last strip reads 65.
    return std::max(At(0).rows(), At(count_ - 1).rows());
}
