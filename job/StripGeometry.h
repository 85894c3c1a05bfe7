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

// New rows in the strip whose first new row is image row r of rows, when a
// full strip would reach past the end: the rows left plus two rows of context
// past the end. Equals StripNewRows for a strip that fits.
int StripRowsToRead(std::int64_t r, std::int64_t rows);
