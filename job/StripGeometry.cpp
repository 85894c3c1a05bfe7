// Block sizes and strip lengths of the strip walk.
#include "job/StripGeometry.h"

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

int StripRowsToRead(std::int64_t r, std::int64_t rows)
{
    if (r + StripNewRows > rows)
        return static_cast<int>(rows % StripNewRows) + StripMargin;
    return StripNewRows;
}
