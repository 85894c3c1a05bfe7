// What the screen shows of a picture at scale 1 / 2^level: each display
// pixel the mean of its box of 2^level x 2^level picture pixels (fewer at
// the picture's right and bottom edge), samples turned into 8-bit
// red, green, blue. At level 0 the pixels are the samples themselves.
#pragma once

#include <QImage>
#include <QRect>
#include <cstdint>
#include <vector>

#include "studio/Picture.h"

// Display pixels (0xffRRGGBB) of `pixels` samples in the picture's layout:
// grey shows as grey, 16-bit samples rounded to the nearest 8-bit level.
void ToDisplay(const PictureShape& shape, const std::uint8_t* samples, int pixels, QRgb* out);

// The size of the whole picture at a level, in display pixels.
QSize LevelSize(const PictureShape& shape, int level);

class LevelImage {
public:
    // How a row's samples reach their boxes' sums. Both give the same sums:
    // box by box along each row is the plain form; down the columns first
    // adds whole rows in wide steps into one sum per picture column and
    // sample, and sums those across into the boxes once per row of boxes.
    enum class Summing { BoxByBox, DownColumns };

    // area: display pixels at the level, within LevelSize.
    LevelImage(const PictureShape& shape, int level, const QRect& area, Summing summing = Summing::DownColumns);

    // The picture rows and columns (display rows counted from the top) that
    // the area covers.
    QRect PictureArea() const { return pictureArea_; }

    // One stored row's samples for picture columns firstColumn ..
    // firstColumn + pixels - 1, all inside PictureArea.
    void AddRow(std::int64_t storedRow, std::int32_t firstColumn, const std::uint8_t* samples, int pixels);

    // The area's pixels once every row of PictureArea was added.
    QImage Finish();

private:
    void AddBoxByBox(int boxRow, int x0, const std::uint8_t* samples, int pixels);
    void AddDownColumns(int boxRow, int x0, const std::uint8_t* samples, int pixels);
    // Adds the column sums to their boxes and clears them.
    void FlushColumns();

    PictureShape shape_;
    int level_;
    QRect area_;
    QRect pictureArea_;
    Summing summing_;
    QImage image_;                     // level 0: written row by row
    std::vector<std::uint32_t> sums_;  // above level 0: red, green, blue sums per display pixel
    std::vector<QRgb> row_;
    // Down the columns: 8-bit samples in the picture's channel order, a
    // sum per picture column and channel for the rows of one row of boxes
    // (at most ColumnRows at a time, so that 16 bits hold them), the
    // columns they touched, and the row of boxes.
    std::vector<std::uint8_t> narrowed_;
    std::vector<std::uint16_t> columns_;
    int columnRows_ = 0;
    int columnsFrom_ = 0, columnsTo_ = 0;
    int columnsBoxRow_ = -1;
};
