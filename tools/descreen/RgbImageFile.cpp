/*
 * Writes the picture one row at a time, last row first, and turns any error from the writer into
 * an exception. Finish has to succeed too before the file counts as written.
 */
#include "tools/descreen/RgbImageFile.h"

#include <stdexcept>

#include "bmp/BmpWriter.h"

void WriteRgbImage(const RgbImage& image, const std::string& path)
{
    BmpWriter writer;
    if (writer.Create(image.width, 24, path, false, {.replace = true, .sync = false}) != BmpError::None)
        throw std::runtime_error("cannot write " + path);
    // Rows in memory are packed without padding.
    const std::size_t rowBytes = 3 * static_cast<std::size_t>(image.width);
    // Bottom-up: the picture's last row is stored first.
    for (int y = image.height - 1; y >= 0; --y)
        if (writer.WriteRows(image.samples.data() + y * rowBytes, 1) != BmpError::None)
            throw std::runtime_error("cannot write " + path);
    if (writer.Finish() != BmpError::None)
        throw std::runtime_error("cannot write " + path);
}
