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
    // area: display pixels at the level, within LevelSize.
    LevelImage(const PictureShape& shape, int level, const QRect& area);

    // The picture rows and columns (display rows counted from the top) that
    // the area covers.
    QRect PictureArea() const { return pictureArea_; }

    // One stored row's samples for picture columns firstColumn ..
    // firstColumn + pixels - 1, all inside PictureArea.
    void AddRow(std::int64_t storedRow, std::int32_t firstColumn, const std::uint8_t* samples, int pixels);

    // The area's pixels once every row of PictureArea was added.
    QImage Finish();

private:
    PictureShape shape_;
    int level_;
    QRect area_;
    QRect pictureArea_;
    QImage image_;                     // level 0: written row by row
    std::vector<std::uint32_t> sums_;  // above level 0: red, green, blue sums per display pixel
    std::vector<QRgb> row_;
};
