/*
 * Turns scan rows into bit rows of near and far flags through two rings. A row's paper values go
 * into the slot at put_ in the value ring, then PutValues counts the row and, once a window of
 * rows is held, writes one row of flat flags to the second ring. When that ring too is full, its
 * rows are spread into near_ and far_. A slot must be filled before PutValues, which moves put_
 * on.
 */
#include "filter/NearPaper.h"

#include <algorithm>
#include <stdexcept>

using measured::BitWord;

NearPaper::NearPaper(const PaperShape& shape, const measured::Rows& loops)
    : shape_(shape), loops_(loops), words_(static_cast<std::size_t>(measured::BitWords(shape.width)))
{
    // An odd window has a middle pixel with window / 2 on either side, and a width of at least 1
    // gives FlatRow end columns to repeat.
    if (shape.width < 1 || (shape.channels != 1 && shape.channels != 3) || shape.window < 1 || shape.window % 2 == 0 ||
        shape.reach < 0 || shape.farReach < 0)
        throw std::invalid_argument("NearPaper: bad shape");
    base_ = measured::PaperBase(shape.level);
    // A byte holds luminance less base_ plus 1, with 0 kept for dark, so a luminance of 256 fits
    // only from a base of 2 up.
    inBytes_ = base_ >= measured::MinPaperBase;
    if (inBytes_)
        bytes_.Resize(shape.width, shape.window);
    else
        values_.Resize(shape.width, shape.window);
    flat_.resize(words_ * (2 * static_cast<std::size_t>(shape.LongestReach()) + 1));
    flatRows_.resize(2 * static_cast<std::size_t>(shape.LongestReach()) + 1);
    // Two rows, as the spread reads one while it writes the other; the near and far spreads take
    // turns with them.
    spread_.resize(2 * static_cast<std::size_t>(measured::SpreadScratch(shape.width, shape.LongestReach())));
    near_.resize(words_);
    if (shape.HasFarReach())
        far_.resize(words_);
}

void NearPaper::Restart()
{
    // Old rows can stay: both rings are refilled before any flags come from them.
    put_ = 0;
}

template <typename Value>
void NearPaper::Values<Value>::Resize(int width, int window)
{
    const std::size_t w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(window / 2);
    rows.resize(w * window);
    ring.resize(window);
    for (int k = 0; k < window; ++k)
        ring[k] = rows.data() + k * w;
    most.resize(w + 2 * h);
    least.resize(w + 2 * h);
    high.resize(w);
    low.resize(w);
}

std::int16_t* NearPaper::NextValues()
{
    // With a window of 5, the eighth row (put_ 7) goes to slot 2, over the row five before it.
    return values_.rows.data() + static_cast<std::size_t>(put_ % shape_.window) * shape_.width;
}

std::uint8_t* NearPaper::NextBytes()
{
    return bytes_.rows.data() + static_cast<std::size_t>(put_ % shape_.window) * shape_.width;
}

bool NearPaper::Put(const std::uint8_t* row)
{
    if (inBytes_)
        loops_.paperBytes8(row, shape_.width, shape_.channels, shape_.level, base_, NextBytes());
    else
        loops_.paperValues8(row, shape_.width, shape_.channels, shape_.level, NextValues());
    return PutValues();
}

bool NearPaper::Put(const std::uint16_t* row)
{
    if (inBytes_)
        loops_.paperBytes16(row, shape_.width, shape_.channels, shape_.level, base_, NextBytes());
    else
        loops_.paperValues16(row, shape_.width, shape_.channels, shape_.level, NextValues());
    return PutValues();
}

// The window centred on the ring's middle row is flat paper where its least
// value is a luminance and its range below the flatness: the most and least
// down the columns, then along the row, columns past the ends repeating the
// end columns.
template <typename Value>
void NearPaper::FlatRow(Values<Value>& values, measured::BitWord* flat)
{
    const int width = shape_.width, h = shape_.window / 2;
    Value* most = values.most.data() + h;
    Value* least = values.least.data() + h;
    if constexpr (sizeof(Value) == 1)
        loops_.mostLeastDownBytes(values.ring.data(), shape_.window, width, most, least);
    else
        loops_.mostLeastDown(values.ring.data(), shape_.window, width, most, least);
    // With a window of 5, pixel 0 reads columns -2 to 2, so two copies of column 0 stand before
    // it.
    std::fill_n(most - h, h, most[0]);
    std::fill_n(most + width, h, most[width - 1]);
    std::fill_n(least - h, h, least[0]);
    std::fill_n(least + width, h, least[width - 1]);
    if constexpr (sizeof(Value) == 1)
        loops_.flatAlongBytes(most - h, least - h, width, shape_.window, shape_.flatness, values.high.data(),
                              values.low.data(), flat);
    else
        loops_.flatAlong(most - h, least - h, width, shape_.window, shape_.flatness, values.high.data(),
                         values.low.data(), flat);
}

bool NearPaper::PutValues()
{
    const int width = shape_.width, window = shape_.window, reach = shape_.LongestReach();
    ++put_;
    if (put_ < window)
        return false;
    const int flatRow = put_ - window;  // counted from the walk's first flat row
    const int rows = 2 * reach + 1;
    measured::BitWord* flat = flat_.data() + static_cast<std::size_t>(flatRow % rows) * words_;
    if (inBytes_)
        FlatRow(bytes_, flat);
    else
        FlatRow(values_, flat);
    // With window 5, reach 1 and farReach 3, rows is 7: the eleventh put gives flat row 6 and the
    // first flags, near from flat rows 2 to 4, far from 0 to 6.
    if (flatRow < rows - 1)
        return false;
    // The ring's middle row is flatRow - reach; the near reach takes its
    // rows within shape_.reach of it, the far reach the whole ring.
    const int nearReach = shape_.reach;
    // Both calls fill the same flatRows_, so one list must be used before the next is made.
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
