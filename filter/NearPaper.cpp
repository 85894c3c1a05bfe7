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
    down_.resize(words_);
    spread_.resize(words_);
    near_.resize(words_);
    if (shape.HasFarReach())
        far_.resize(words_);
}

void NearPaper::Restart()
{
    put_ = 0;
}

namespace {

// out = the OR of rows first..first+count-1 of a ring of `rows` bit rows.
void OrDown(const BitWord* ring, std::size_t words, int rows, int first, int count, BitWord* out)
{
    std::copy_n(ring + static_cast<std::size_t>(first % rows) * words, words, out);
    for (int k = 1; k < count; ++k) {
        const BitWord* row = ring + static_cast<std::size_t>((first + k) % rows) * words;
        for (std::size_t w = 0; w < words; ++w)
            out[w] |= row[w];
    }
}

// Word w of a bit row moved up (to higher bits) or down by q words and b
// bits; what moves past either end of the row is dropped.
BitWord MovedUp(const BitWord* in, std::size_t w, std::size_t q, int b)
{
    if (w < q)
        return 0;
    const BitWord carried = b != 0 && w > q ? in[w - q - 1] >> (64 - b) : 0;
    return (in[w - q] << b) | carried;
}

BitWord MovedDown(const BitWord* in, std::size_t words, std::size_t w, std::size_t q, int b)
{
    if (w + q >= words)
        return 0;
    const BitWord carried = b != 0 && w + q + 1 < words ? in[w + q + 1] << (64 - b) : 0;
    return (in[w + q] >> b) | carried;
}

// out = in, moved s bits up and down as well.
void SpreadBy(const BitWord* in, std::size_t words, int s, BitWord* out)
{
    const std::size_t q = static_cast<std::size_t>(s) / 64;
    const int b = s % 64;
    for (std::size_t w = 0; w < words; ++w)
        out[w] = in[w] | MovedUp(in, w, q, b) | MovedDown(in, words, w, q, b);
}

// A bit row of width pixels spread along the row by reach: each set bit
// sets the bits within reach of it. Spreads of 1, 2, 4, ... and what
// remains add up to reach and every distance up to it, each step in one
// direction, so no bit needs to leave the row on its way.
void SpreadAlong(BitWord* row, std::size_t words, int width, int reach, BitWord* scratch)
{
    BitWord* from = row;
    BitWord* to = scratch;
    for (int step = 1, left = reach; left > 0; step *= 2) {
        const int s = std::min(step, left);
        SpreadBy(from, words, s, to);
        std::swap(from, to);
        left -= s;
    }
    if (from != row)
        std::copy_n(from, words, row);
    if (width % 64 != 0)
        row[words - 1] &= (BitWord{1} << (width % 64)) - 1;
}

}  // namespace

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
    OrDown(flat_.data(), words_, rows, flatRow - reach - nearReach, 2 * nearReach + 1, near_.data());
    SpreadAlong(near_.data(), words_, width, nearReach, spread_.data());
    if (shape_.HasFarReach()) {
        OrDown(flat_.data(), words_, rows, flatRow - 2 * reach, rows, far_.data());
        SpreadAlong(far_.data(), words_, width, reach, spread_.data());
    }
    return true;
}
