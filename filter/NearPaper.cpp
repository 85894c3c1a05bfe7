#include "filter/NearPaper.h"

#include <algorithm>
#include <stdexcept>

NearPaper::NearPaper(const PaperShape& shape, const measured::Rows& loops) : shape_(shape), loops_(loops)
{
    if (shape.width < 1 || (shape.channels != 1 && shape.channels != 3) || shape.window < 1 || shape.window % 2 == 0 ||
        shape.reach < 0 || shape.farReach < 0)
        throw std::invalid_argument("NearPaper: bad shape");
    const std::size_t width = static_cast<std::size_t>(shape.width), h = static_cast<std::size_t>(shape.window / 2);
    values_.resize(width + 2 * h);
    rowMost_.resize(width * shape.window);
    rowLeast_.resize(width * shape.window);
    mostRows_.resize(shape.window);
    leastRows_.resize(shape.window);
    for (int k = 0; k < shape.window; ++k) {
        mostRows_[k] = rowMost_.data() + k * width;
        leastRows_[k] = rowLeast_.data() + k * width;
    }
    columnMost_.resize(width);
    columnLeast_.resize(width);
    flat_.resize(width);
    flatPrefix_.resize(width + 1);
    const std::size_t ring = width * (2 * static_cast<std::size_t>(shape.LongestReach()) + 1);
    flatAlong_.resize(ring);
    flatAround_.resize(width);
    if (shape.HasFarReach()) {
        nearAlong_.resize(ring);
        nearAround_.resize(width);
    }
    near_.resize(width);
}

void NearPaper::Restart()
{
    put_ = 0;
    std::fill(flatAround_.begin(), flatAround_.end(), 0);
    std::fill(nearAround_.begin(), nearAround_.end(), 0);
}

namespace {

// along[x] = the flat windows of the row within reach of column x, from the
// row's prefix sums; the ends clamped, the middle (a loop that vectorises)
// not.
void CountAlong(const std::int32_t* prefix, int width, int reach, std::uint16_t* along)
{
    const auto count = [&](int x, int first, int end) {
        along[x] = static_cast<std::uint16_t>(prefix[end] - prefix[first]);
    };
    const int middle = std::min(reach, width), middleEnd = std::max(middle, width - reach - 1);
    for (int x = 0; x < middle; ++x)
        count(x, std::max(0, x - reach), std::min(width, x + reach + 1));
    for (int x = middle; x < middleEnd; ++x)
        count(x, x - reach, x + reach + 1);
    for (int x = middleEnd; x < width; ++x)
        count(x, std::max(0, x - reach), std::min(width, x + reach + 1));
}

void AddRow(const std::uint16_t* along, int width, int sign, std::int32_t* around)
{
    for (int x = 0; x < width; ++x)
        around[x] += sign * along[x];
}

}  // namespace

bool NearPaper::Put(const std::uint8_t* row)
{
    loops_.paperValues8(row, shape_.width, shape_.channels, shape_.level, values_.data() + shape_.window / 2);
    return PutValues();
}

bool NearPaper::Put(const std::uint16_t* row)
{
    loops_.paperValues16(row, shape_.width, shape_.channels, shape_.level, values_.data() + shape_.window / 2);
    return PutValues();
}

bool NearPaper::PutValues()
{
    const int width = shape_.width, window = shape_.window, h = window / 2, reach = shape_.LongestReach();
    // Along the row: the most and least over the window, columns past the
    // ends repeating the end columns.
    std::int16_t* values = values_.data() + h;
    std::fill_n(values - h, h, values[0]);
    std::fill_n(values + width, h, values[width - 1]);
    const std::size_t slot = static_cast<std::size_t>(put_ % window) * width;
    loops_.mostLeastAlong(values - h, width, window, rowMost_.data() + slot, rowLeast_.data() + slot);
    ++put_;
    if (put_ < window)
        return false;
    // Down the columns: the window centred on row put_ - 1 - h is flat paper
    // where its least value is a luminance and its range below the flatness.
    // Counted along the row within reach, through prefix sums.
    loops_.flatDown(mostRows_.data(), leastRows_.data(), window, width, shape_.flatness, columnMost_.data(),
                    columnLeast_.data(), flat_.data());
    std::int32_t* prefix = flatPrefix_.data();
    prefix[0] = 0;
    for (int x = 0; x < width; ++x)
        prefix[x + 1] = prefix[x] + flat_[x];
    const int flatRow = put_ - window;  // counted from the walk's first flat row
    const int rows = 2 * reach + 1;
    const std::size_t ringSlot = static_cast<std::size_t>(flatRow % rows) * width;
    std::uint16_t* along = flatAlong_.data() + ringSlot;
    if (flatRow >= rows)
        AddRow(along, width, -1, flatAround_.data());
    CountAlong(prefix, width, reach, along);
    AddRow(along, width, 1, flatAround_.data());
    // Within the near reach of the ring's middle row, that row being
    // flatRow - reach: its rows flatRow - reach - near .. flatRow - reach + near.
    const int nearReach = shape_.reach;
    if (shape_.HasFarReach()) {
        CountAlong(prefix, width, nearReach, nearAlong_.data() + ringSlot);
        const int added = flatRow - reach + nearReach, dropped = added - (2 * nearReach + 1);
        if (added >= 0)
            AddRow(nearAlong_.data() + static_cast<std::size_t>(added % rows) * width, width, 1, nearAround_.data());
        if (dropped >= 0)
            AddRow(nearAlong_.data() + static_cast<std::size_t>(dropped % rows) * width, width, -1, nearAround_.data());
    }
    if (flatRow < rows - 1)
        return false;
    // Without a far reach the one count is the near one: flags 1 or 0.
    const std::int32_t* around = flatAround_.data();
    const std::int32_t* nearAround = shape_.HasFarReach() ? nearAround_.data() : around;
    std::uint8_t* near = near_.data();
    for (int x = 0; x < width; ++x)
        near[x] = static_cast<std::uint8_t>(nearAround[x] > 0 ? 1 : (around[x] > 0 ? 2 : 0));
    return true;
}
