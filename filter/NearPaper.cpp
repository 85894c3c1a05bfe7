#include "filter/NearPaper.h"

#include <algorithm>
#include <stdexcept>

using measured::BitWord;

NearPaper::NearPaper(const PaperShape& shape, const measured::Rows& loops)
    : shape_(shape), loops_(loops), words_(static_cast<std::size_t>(measured::BitWords(shape.width)))
{
    if (shape.width < 1 || (shape.channels != 1 && shape.channels != 3) || shape.window < 1 || shape.window % 2 == 0 ||
        shape.reach < 0 || shape.farReach < 0)
        throw std::invalid_argument("NearPaper: bad shape");
    const std::size_t width = static_cast<std::size_t>(shape.width), h = static_cast<std::size_t>(shape.window / 2);
    values_.resize(width * shape.window);
    valueRows_.resize(shape.window);
    for (int k = 0; k < shape.window; ++k)
        valueRows_[k] = values_.data() + k * width;
    columnMost_.resize(width + 2 * h);
    columnLeast_.resize(width + 2 * h);
    high_.resize(width);
    low_.resize(width);
    flat_.resize(words_ * (2 * static_cast<std::size_t>(shape.LongestReach()) + 1));
    flatRows_.resize(2 * static_cast<std::size_t>(shape.LongestReach()) + 1);
    spread_.resize(2 * static_cast<std::size_t>(measured::SpreadScratch(shape.width, shape.LongestReach())));
    near_.resize(words_);
    if (shape.HasFarReach())
        far_.resize(words_);
}

void NearPaper::Restart()
{
    put_ = 0;
}

std::int16_t* NearPaper::NextValues()
{
    return values_.data() + static_cast<std::size_t>(put_ % shape_.window) * shape_.width;
}

bool NearPaper::Put(const std::uint8_t* row)
{
    loops_.paperValues8(row, shape_.width, shape_.channels, shape_.level, NextValues());
    return PutValues();
}

bool NearPaper::Put(const std::uint16_t* row)
{
    loops_.paperValues16(row, shape_.width, shape_.channels, shape_.level, NextValues());
    return PutValues();
}

bool NearPaper::PutValues()
{
    const int width = shape_.width, window = shape_.window, h = window / 2, reach = shape_.LongestReach();
    ++put_;
    if (put_ < window)
        return false;
    // The window centred on row put_ - 1 - h is flat paper where its least
    // value is a luminance and its range below the flatness: the most and
    // least down the columns, then along the row, columns past the ends
    // repeating the end columns.
    std::int16_t* most = columnMost_.data() + h;
    std::int16_t* least = columnLeast_.data() + h;
    loops_.mostLeastDown(valueRows_.data(), window, width, most, least);
    std::fill_n(most - h, h, most[0]);
    std::fill_n(most + width, h, most[width - 1]);
    std::fill_n(least - h, h, least[0]);
    std::fill_n(least + width, h, least[width - 1]);
    const int flatRow = put_ - window;  // counted from the walk's first flat row
    const int rows = 2 * reach + 1;
    loops_.flatAlong(most - h, least - h, width, window, shape_.flatness, high_.data(), low_.data(),
                     flat_.data() + static_cast<std::size_t>(flatRow % rows) * words_);
    if (flatRow < rows - 1)
        return false;
    // The ring's middle row is flatRow - reach; the near reach takes its
    // rows within shape_.reach of it, the far reach the whole ring.
    const int nearReach = shape_.reach;
    const auto ringRows = [&](int first, int count) {
        for (int k = 0; k < count; ++k)
            flatRows_[k] = flat_.data() + static_cast<std::size_t>((first + k) % rows) * words_;
        return flatRows_.data();
    };
    loops_.withinReach(ringRows(flatRow - reach - nearReach, 2 * nearReach + 1), 2 * nearReach + 1, width, nearReach,
                       near_.data(), spread_.data());
    if (shape_.HasFarReach())
        loops_.withinReach(ringRows(flatRow - 2 * reach, rows), rows, width, reach, far_.data(), spread_.data());
    return true;
}
