// The whole picture small enough to show at once, at most OverviewSide
// pixels along its longer side (a level of LevelImage), built as the rows
// arrive from the decoder: what the window shows first, and beneath the
// finer tiles until they are ready. Rows not decoded yet stay transparent.
#pragma once

#include <QImage>
#include <memory>
#include <mutex>

#include "studio/LevelImage.h"

class QPainter;

class Overview {
public:
    static constexpr int OverviewSide = 2048;

    explicit Overview(const PictureShape& shape);

    int Level() const { return level_; }

    // From the decoding thread: stored rows first .. first + count - 1,
    // `rows` holding them back to back. Rows come in stored order.
    void AddRows(std::int64_t first, int count, const std::uint8_t* rows);
    // The last display row of the picture was added, or decoding ended early.
    void Flush();

    // Draws the part `source` (in overview pixels) into target, smoothly.
    void Draw(QPainter& painter, const QRectF& target, const QRectF& source) const;

    // A copy, for tests and screenshots.
    QImage Image() const;

private:
    void FinishRow();

    PictureShape shape_;
    int level_ = 0;
    mutable std::mutex mutex_;
    QImage image_;
    int pending_ = -1;  // the overview row being summed, -1 for none
    std::unique_ptr<LevelImage> row_;
};
