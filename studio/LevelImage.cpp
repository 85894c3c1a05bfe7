// Display pixels from samples, and the box means of a level.
#include "studio/LevelImage.h"

#include <algorithm>

namespace {

// round(v / 257): the nearest 8-bit level of a 16-bit sample.
inline int Narrow16(std::uint16_t v)
{
    // Adding half the divisor rounds to nearest: 128 gives (32640 + 32767) / 65535 = 0 and 129
    // gives 1. The largest sum, for 65535, is 16744192, well within int.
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
            // Samples are stored blue, green, red, so red is the third of each pixel.
            for (int x = 0; x < pixels; ++x)
                out[x] = qRgb(samples[3 * x + 2], samples[3 * x + 1], samples[3 * x]);
        }
        return;
    }
    // The samples are read in place, so a 16-bit row has to be aligned for std::uint16_t.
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
    // Rounded up so that a partly filled last box counts: a width of 1001 at level 2 gives 1004 /
    // 4 = 251. In 64 bits the addition cannot overflow.
    const std::int64_t scale = std::int64_t{1} << level;
    return {static_cast<int>((shape.width + scale - 1) / scale), static_cast<int>((shape.height + scale - 1) / scale)};
}

// The area is scaled up to picture pixels and clipped to the picture: at level 2, box 250 of a
// picture 1001 wide starts at column 1000 and keeps 1 column of its 4. row_ takes its size from
// pictureArea_, which therefore must stay declared before it.
LevelImage::LevelImage(const PictureShape& shape, int level, const QRect& area)
    : shape_(shape), level_(level), area_(area),
      pictureArea_(QRect(area.left() << level, area.top() << level, area.width() << level, area.height() << level)
                       .intersected(QRect(0, 0, shape.width, shape.height))),
      image_(area.size(), QImage::Format_RGB32), row_(static_cast<std::size_t>(pictureArea_.width()))
{
    // Zeroed, because AddRow() only adds to them.
    if (level_ > 0)
        sums_.assign(3 * static_cast<std::size_t>(area.width()) * area.height(), 0);
}

void LevelImage::AddRow(std::int64_t storedRow, std::int32_t firstColumn, const std::uint8_t* samples, int pixels)
{
    // y and x0 count picture pixels from the area's corner. They are used as indices unchecked, so
    // the caller has to stay within PictureArea().
    const int y = static_cast<int>(shape_.DisplayRow(storedRow)) - (area_.top() << level_);
    const int x0 = firstColumn - (area_.left() << level_);
    if (level_ == 0) {
        ToDisplay(shape_, samples, pixels, reinterpret_cast<QRgb*>(image_.scanLine(y)) + x0);
        return;
    }
    std::uint32_t* sums = sums_.data() + 3 * static_cast<std::size_t>(y >> level_) * area_.width();
    // A box at a time: its pixels summed in registers, then added to it once.
    const auto addBoxes = [&](auto red, auto green, auto blue) {
        for (int x = 0; x < pixels;) {
            const int box = (x0 + x) >> level_;
            // A call may begin or end within a box. At level 2 with x0 = 6, the first pass takes
            // pixels 0 and 1 into box 1, since (2 << 2) - 6 = 2, and the next starts box 2.
            const int end = std::min(pixels, ((box + 1) << level_) - x0);
            std::uint32_t r = 0, g = 0, b = 0;
            for (; x < end; ++x) {
                r += red(x);
                g += green(x);
                b += blue(x);
            }
            // With samples of at most 255, 32 bits hold a full box up to level 12: 255 * 2^24 =
            // 4278190080.
            sums[3 * box] += r;
            sums[3 * box + 1] += g;
            sums[3 * box + 2] += b;
        }
    };
    if (shape_.bytesPerSample == 1 && shape_.channels == 3) {
        addBoxes([&](int x) { return samples[3 * x + 2]; }, [&](int x) { return samples[3 * x + 1]; },
                 [&](int x) { return samples[3 * x]; });
    } else if (shape_.bytesPerSample == 1) {
        // Grey goes into all three sums, so Finish() needs no case of its own for it.
        const auto grey = [&](int x) { return samples[x]; };
        addBoxes(grey, grey, grey);
    } else {
        // 16-bit samples are narrowed first, so the sums hold 8-bit levels whatever the depth.
        // row_ has room for one row of PictureArea().
        ToDisplay(shape_, samples, pixels, row_.data());
        addBoxes([&](int x) { return qRed(row_[x]); }, [&](int x) { return qGreen(row_[x]); },
                 [&](int x) { return qBlue(row_[x]); });
    }
}

QImage LevelImage::Finish()
{
    // The image is moved out, here and at the end, so Finish() is good for one call.
    if (level_ == 0)
        return std::move(image_);
    const int scale = 1 << level_;
    for (int j = 0; j < area_.height(); ++j) {
        // Boxes at the picture's edge hold fewer pixels.
        const int top = (area_.top() + j) * scale;
        const int rows = std::min(top + scale, shape_.height) - top;
        auto* out = reinterpret_cast<QRgb*>(image_.scanLine(j));
        const std::uint32_t* sums = sums_.data() + 3 * static_cast<std::size_t>(j) * area_.width();
        for (int i = 0; i < area_.width(); ++i) {
            const int left = (area_.left() + i) * scale;
            // The pixels the box really covers: 1 column by 4 rows at the right edge gives 4, not
            // 16. At least 1, so the division below never meets zero.
            const std::uint32_t count =
                static_cast<std::uint32_t>(std::max(1, rows * (std::min(left + scale, shape_.width) - left)));
            const std::uint32_t* box = sums + 3 * i;
            // Half the count is added to round to nearest: a sum of 10 over 4 pixels gives 12 / 4
            // = 3.
            out[i] =
                qRgb(static_cast<int>((box[0] + count / 2) / count), static_cast<int>((box[1] + count / 2) / count),
                     static_cast<int>((box[2] + count / 2) / count));
        }
    }
    return std::move(image_);
}
