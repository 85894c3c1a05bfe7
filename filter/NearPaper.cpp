#include "filter/NearPaper.h"

#include <algorithm>
#include <stdexcept>

NearPaper::NearPaper(const PaperShape& shape, const measured::Rows& loops) : shape_(shape), loops_(loops)
{
    if (shape.width < 1 || (shape.channels != 1 && shape.channels != 3) || shape.window < 1 ||
        shape.window % 2 == 0 || shape.reach < 0)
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
    flatAlong_.resize(width * (2 * static_cast<std::size_t>(shape.reach) + 1));
    flatAround_.resize(width);
    near_.resize(width);
}

void NearPaper::Restart()
{
    put_ = 0;
    std::fill(flatAround_.begin(), flatAround_.end(), 0);
}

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
    const int width = shape_.width, window = shape_.window, h = window / 2, reach = shape_.reach;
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
    std::uint16_t* along = flatAlong_.data() + static_cast<std::size_t>(flatRow % rows) * width;
    if (flatRow >= rows)
        for (int x = 0; x < width; ++x)
            flatAround_[x] -= along[x];
    const auto count = [&](int x, int first, int end) {
        const int c = prefix[end] - prefix[first];
        along[x] = static_cast<std::uint16_t>(c);
        flatAround_[x] += c;
    };
    // The ends clamped, the middle (a loop that vectorises) not.
    const int middle = std::min(reach, width), middleEnd = std::max(middle, width - reach - 1);
    for (int x = 0; x < middle; ++x)
        count(x, std::max(0, x - reach), std::min(width, x + reach + 1));
    for (int x = middle; x < middleEnd; ++x)
        count(x, x - reach, x + reach + 1);
    for (int x = middleEnd; x < width; ++x)
        count(x, std::max(0, x - reach), std::min(width, x + reach + 1));
    if (flatRow < rows - 1)
        return false;
    const std::int32_t* around = flatAround_.data();
    std::uint8_t* near = near_.data();
    for (int x = 0; x < width; ++x)
        near[x] = static_cast<std::uint8_t>(around[x] > 0);
    return true;
}
