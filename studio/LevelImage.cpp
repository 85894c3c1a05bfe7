// Display pixels from samples, and the box means of a level.
#include "studio/LevelImage.h"

#include <algorithm>

namespace {

// round(v / 257): the nearest 8-bit level of a 16-bit sample.
inline int Narrow16(std::uint16_t v)
{
    // Adding half the divisor rounds to nearest: 128 gives 65407 / 65535 = 0, 129 gives 65662 /
    // 65535 = 1. The largest product, 65535 x 255, fits an int.
    return (v * 255 + 32767) / 65535;
}

}  // namespace

void ToDisplay(const PictureShape& shape, const std::uint8_t* samples, int pixels, QRgb* out)
{
    if (shape.bytesPerSample == 1) {
        if (shape.channels == 1) {
            for (int x = 0; x < pixels; ++x)
                out[x] = qRgb(samples[x], samples[x], samples[x]);
        } else {
            // Samples lie blue, green, red, so red is read from offset 2.
            for (int x = 0; x < pixels; ++x)
                out[x] = qRgb(samples[3 * x + 2], samples[3 * x + 1], samples[3 * x]);
        }
        return;
    }
    // 16-bit rows must start at an address aligned for std::uint16_t.
    const auto* wide = reinterpret_cast<const std::uint16_t*>(samples);
    if (shape.channels == 1) {
        for (int x = 0; x < pixels; ++x) {
            const int v = Narrow16(wide[x]);
            out[x] = qRgb(v, v, v);
        }
    } else {
        for (int x = 0; x < pixels; ++x)
            out[x] = qRgb(Narrow16(wide[3 * x + 2]), Narrow16(wide[3 * x + 1]), Narrow16(wide[3 * x]));
    }
}

QSize LevelSize(const PictureShape& shape, int level)
{
    // Rounds up, so a partly filled box at the edge still gets a pixel: width 1001 at level 2
    // gives 1004 / 4 = 251. The 64-bit scale keeps the addition from overflowing.
    const std::int64_t scale = std::int64_t{1} << level;
    return {static_cast<int>((shape.width + scale - 1) / scale), static_cast<int>((shape.height + scale - 1) / scale)};
}

// The area is scaled to picture pixels and clipped to the picture: at level 2 and width 1001,
// display column 250 covers 1000 to 1003, of which only 1000 remains. The buffers for one row are
// sized by this clipped width, which is why AddRow takes no columns outside it.
LevelImage::LevelImage(const PictureShape& shape, int level, const QRect& area, Summing summing)
    : shape_(shape), level_(level), area_(area),
      pictureArea_(QRect(area.left() << level, area.top() << level, area.width() << level, area.height() << level)
                       .intersected(QRect(0, 0, shape.width, shape.height))),
      summing_(summing), image_(area.size(), QImage::Format_RGB32)
{
    if (level_ == 0)
        return;
    // 32 bits hold a box's sum up to level 12: 255 x 4^12 is 4278190080, and Finish can still add
    // its rounding half.
    sums_.assign(3 * static_cast<std::size_t>(area.width()) * area.height(), 0);
    const std::size_t samples = static_cast<std::size_t>(pictureArea_.width()) * shape.channels;
    if (summing_ == Summing::BoxByBox) {
        row_.resize(static_cast<std::size_t>(pictureArea_.width()));
        return;
    }
    columns_.assign(samples, 0);
    if (shape.bytesPerSample == 2)
        narrowed_.resize(samples);
}

void LevelImage::AddRow(std::int64_t storedRow, std::int32_t firstColumn, const std::uint8_t* samples, int pixels)
{
    // Both offsets count picture pixels from the area's corner, which is a multiple of the box
    // size, so a shift by the level finds the box. At level 2 with area top 10, display row 43
    // gives 3 and box row 0, row 44 gives 4 and box row 1.
    const int y = static_cast<int>(shape_.DisplayRow(storedRow)) - (area_.top() << level_);
    const int x0 = firstColumn - (area_.left() << level_);
    if (level_ == 0) {
        ToDisplay(shape_, samples, pixels, reinterpret_cast<QRgb*>(image_.scanLine(y)) + x0);
        return;
    }
    if (summing_ == Summing::BoxByBox)
        AddBoxByBox(y >> level_, x0, samples, pixels);
    else
        AddDownColumns(y >> level_, x0, samples, pixels);
}

void LevelImage::AddBoxByBox(int boxRow, int x0, const std::uint8_t* samples, int pixels)
{
    std::uint32_t* sums = sums_.data() + 3 * static_cast<std::size_t>(boxRow) * area_.width();
    // A box at a time: its pixels summed in registers, then added to it once.
    const auto addBoxes = [&](auto red, auto green, auto blue) {
        for (int x = 0; x < pixels;) {
            const int box = (x0 + x) >> level_;
            // The first and last box may be partial: at level 2 with x0 = 6, box 1 ends after 8 -
            // 6 = 2 pixels.
            const int end = std::min(pixels, ((box + 1) << level_) - x0);
            std::uint32_t r = 0, g = 0, b = 0;
            for (; x < end; ++x) {
                r += red(x);
                g += green(x);
                b += blue(x);
            }
            sums[3 * box] += r;
            sums[3 * box + 1] += g;
            sums[3 * box + 2] += b;
        }
    };
    if (shape_.bytesPerSample == 1 && shape_.channels == 3) {
        addBoxes([&](int x) { return samples[3 * x + 2]; }, [&](int x) { return samples[3 * x + 1]; },
                 [&](int x) { return samples[3 * x]; });
    } else if (shape_.bytesPerSample == 1) {
        const auto grey = [&](int x) { return samples[x]; };
        addBoxes(grey, grey, grey);
    } else {
        // 16-bit samples are narrowed before summing, as in AddDownColumns; summing first would
        // round differently.
        ToDisplay(shape_, samples, pixels, row_.data());
        addBoxes([&](int x) { return qRed(row_[x]); }, [&](int x) { return qGreen(row_[x]); },
                 [&](int x) { return qBlue(row_[x]); });
    }
}

void LevelImage::AddDownColumns(int boxRow, int x0, const std::uint8_t* samples, int pixels)
{
    // 255 x 257 is the most 16 bits hold.
    constexpr int ColumnRows = 257;
    const int channels = shape_.channels;
    const std::size_t count = static_cast<std::size_t>(pixels) * channels;
    const std::uint8_t* eight = samples;
    if (shape_.bytesPerSample == 2) {
        const auto* wide = reinterpret_cast<const std::uint16_t*>(samples);
        for (std::size_t i = 0; i < count; ++i)
            narrowed_[i] = static_cast<std::uint8_t>(Narrow16(wide[i]));
        eight = narrowed_.data();
    }
    // Column sums belong to one row of boxes, so they are flushed when it changes, and also before
    // a 258th addition could overflow. At level 9 a box's 512 rows go in as 257 and 255. The count
    // is of calls, so a row added in parts only flushes sooner.
    if (boxRow != columnsBoxRow_ || columnRows_ == ColumnRows)
        FlushColumns();
    if (columnRows_ == 0) {
        columnsFrom_ = x0;
        columnsTo_ = x0 + pixels;
    } else {
        // The span may include columns that no call touched; they are still zero and add nothing.
        columnsFrom_ = std::min(columnsFrom_, x0);
        columnsTo_ = std::max(columnsTo_, x0 + pixels);
    }
    columnsBoxRow_ = boxRow;
    ++columnRows_;
    std::uint16_t* columns = columns_.data() + static_cast<std::size_t>(x0) * channels;
    for (std::size_t i = 0; i < count; ++i)
        columns[i] = static_cast<std::uint16_t>(columns[i] + eight[i]);
}

void LevelImage::FlushColumns()
{
    if (columnRows_ == 0)
        return;
    std::uint32_t* sums = sums_.data() + 3 * static_cast<std::size_t>(columnsBoxRow_) * area_.width();
    for (int x = columnsFrom_; x < columnsTo_;) {
        const int box = x >> level_;
        const int end = std::min(columnsTo_, (box + 1) << level_);
        std::uint32_t r = 0, g = 0, b = 0;
        if (shape_.channels == 1) {
            for (; x < end; ++x)
                r += columns_[x];
            // Grey fills all three sums, so Finish needs no case for the channel count.
            g = b = r;
        } else {
            for (; x < end; ++x) {
                r += columns_[3 * x + 2];
                g += columns_[3 * x + 1];
                b += columns_[3 * x];
            }
        }
        sums[3 * box] += r;
        sums[3 * box + 1] += g;
        sums[3 * box + 2] += b;
    }
    const std::size_t channels = static_cast<std::size_t>(shape_.channels);
    // Only the touched span needs clearing; the rest is still zero. The next row adds onto these
    // values, so they must be zero by then.
    std::fill(columns_.begin() + columnsFrom_ * channels, columns_.begin() + columnsTo_ * channels, 0);
    columnRows_ = 0;
}

QImage LevelImage::Finish()
{
    // The image is moved out here and at the end, so Finish can be called only once.
    if (level_ == 0)
        return std::move(image_);
    // The last row of boxes is still in the column sums, as no later row pushed it out. With
    // BoxByBox there is nothing to flush.
    FlushColumns();
    const int scale = 1 << level_;
    // A whole box holds 4^level pixels, whose mean a shift gives.
    const int shift = 2 * level_;
    const std::uint32_t whole = std::uint32_t{1} << shift;
    for (int j = 0; j < area_.height(); ++j) {
        // Boxes at the picture's edge hold fewer pixels.
        const int top = (area_.top() + j) * scale;
        const int rows = std::min(top + scale, shape_.height) - top;
        auto* out = reinterpret_cast<QRgb*>(image_.scanLine(j));
        const std::uint32_t* sums = sums_.data() + 3 * static_cast<std::size_t>(j) * area_.width();
        for (int i = 0; i < area_.width(); ++i) {
            const int left = (area_.left() + i) * scale;
            // The count comes from the picture's size, not from the rows received, so a row never
            // added darkens its boxes. At least 1 keeps the division below defined.
            const std::uint32_t count =
                static_cast<std::uint32_t>(std::max(1, rows * (std::min(left + scale, shape_.width) - left)));
            const std::uint32_t* box = sums + 3 * i;
            // Both branches add half the count to round to nearest: at level 1 a sum of 10 gives
            // (10 + 2) >> 2 = 3, and an edge box of two pixels with sum 5 gives (5 + 1) / 2 = 3.
            if (count == whole)
                out[i] = qRgb(static_cast<int>((box[0] + whole / 2) >> shift),
                              static_cast<int>((box[1] + whole / 2) >> shift),
                              static_cast<int>((box[2] + whole / 2) >> shift));
            else
                out[i] =
                    qRgb(static_cast<int>((box[0] + count / 2) / count), static_cast<int>((box[1] + count / 2) / count),
                         static_cast<int>((box[2] + count / 2) / count));
        }
    }
    return std::move(image_);
}
