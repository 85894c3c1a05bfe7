/*
 * Hands out rows from one byte buffer and collects rows into another, each side returning a short
 * count once its row limit is reached.
 */
#include "tests/support/MemoryRows.h"

#include <algorithm>
#include <cstring>

std::int64_t MemorySource::ReadRows(std::uint8_t* rows, std::uint8_t* aside, std::int64_t count)
{
    // Dividing by at least 1 keeps rows of zero bytes from dividing by zero.
    const std::int64_t inImage = static_cast<std::int64_t>(image_.size() / std::max<std::size_t>(rowBytes_, 1));
    const std::int64_t delivered =
        std::max<std::int64_t>(0, std::min({count, available_ - next_, rowBytes_ == 0 ? count : inImage - next_}));
    if (delivered > 0 && rowBytes_ > 0)
        std::memcpy(rows, image_.data() + next_ * rowBytes_, delivered * rowBytes_);
    // With two aside bytes, row 258 (0x0102) gives 2, then 1.
    for (std::int64_t r = 0; r < delivered; ++r)
        for (std::size_t b = 0; b < asideBytes_; ++b)
            aside[r * asideBytes_ + b] = static_cast<std::uint8_t>((next_ + r) >> (8 * b));
    next_ += count;
    return delivered;
}

std::int64_t MemorySink::WriteRows(const std::uint8_t* rows, const std::uint8_t* aside, std::int64_t count)
{
    const std::int64_t taken = std::max<std::int64_t>(0, std::min(count, accepted_ - rowsWritten));
    written.insert(written.end(), rows, rows + taken * rowBytes_);
    // The aside pointer goes unused when rows carry no aside bytes.
    if (asideBytes_ > 0)
        asides.insert(asides.end(), aside, aside + taken * asideBytes_);
    rowsWritten += taken;
    return taken;
}
