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
