// The overview, one row of boxes at a time.
#include "studio/Overview.h"

#include <QPainter>
#include <algorithm>
#include <cstring>

// Shrinks a picture while its rows are being decoded. AddRows() sums rows in row_ until the box
// row changes, then FinishRow() copies the means into image_; the last box row is completed only
// by Flush(). mutex_ guards image_ alone, which Draw() and Image() may read from another thread,
// while pending_ and row_ belong to the thread that adds rows.
Overview::Overview(const PictureShape& shape) : shape_(shape)
{
    // For example, 5000 x 3000 halves to 2500 and then 1250 along its longer side, so it stops at
    // level 2.
    while (std::max(LevelSize(shape, level_).width(), LevelSize(shape, level_).height()) > OverviewSide)
        ++level_;
    image_ = QImage(LevelSize(shape, level_), QImage::Format_ARGB32_Premultiplied);
    image_.fill(Qt::transparent);
}

void Overview::AddRows(std::int64_t first, int count, const std::uint8_t* rows)
{
    const std::size_t rowBytes = shape_.RowBytes();
    for (int i = 0; i < count; ++i) {
        const std::int64_t stored = first + i;
        // The rows of one box are neighbours in either storage order.
        const int box = static_cast<int>(shape_.DisplayRow(stored) >> level_);
        if (box != pending_) {
            FinishRow();
            pending_ = box;
            row_ = std::make_unique<LevelImage>(shape_, level_, QRect(0, box, image_.width(), 1));
        }
        row_->AddRow(stored, 0, rows + i * rowBytes, shape_.width);
    }
}

void Overview::Flush()
{
    FinishRow();
}

void Overview::FinishRow()
{
    if (pending_ < 0)
        return;
    // Averaged before the lock is taken, so drawing waits only for the copy.
    const QImage done = row_->Finish();
    {
        std::lock_guard lock(mutex_);
        // The finished pixels have alpha 0xff, so they are valid premultiplied pixels as they
        // stand.
        std::memcpy(image_.scanLine(pending_), done.constScanLine(0), 4 * static_cast<std::size_t>(done.width()));
    }
    pending_ = -1;
    row_.reset();
}

void Overview::Draw(QPainter& painter, const QRectF& target, const QRectF& source) const
{
    std::lock_guard lock(mutex_);
    painter.drawImage(target, image_, source);
}

QImage Overview::Image() const
{
    std::lock_guard lock(mutex_);
    return image_.copy();
}
