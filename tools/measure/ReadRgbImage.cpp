/*
 * Opens a 24-bit BMP through BmpReader and unpacks its stored rows into an image held top row
 * first. ReadRgbImage leaves the checks to OpenRgbBmp, then relies on the sign of the height for
 * the row order.
 */
#include "tools/measure/ReadRgbImage.h"

#include <cstdlib>
#include <stdexcept>

#include "bmp/BmpReader.h"

BmpShape OpenRgbBmp(const std::string& path, BmpReader& reader)
{
    if (reader.Open(path) != BmpError::None)
        throw std::runtime_error("cannot read " + path);
    const std::int32_t width = reader.Width();
    const std::int32_t height = reader.Height();
    if (reader.BitCount() != 24) {
        // The caller owns the reader, so it is closed before the throw.
        reader.Close();
        throw std::runtime_error(path + " is not a 24-bit BMP");
    }
    return {width, height};
}

RgbImage ReadRgbImage(const std::string& path)
{
    BmpReader reader;
    const auto [width, height] = OpenRgbBmp(path, reader);
    const bool topDown = height < 0;
    const int rows = std::abs(height);
    RgbImage image{width, rows, std::vector<std::uint8_t>(3 * static_cast<std::size_t>(width) * rows)};
    const std::size_t rowBytes = 3 * static_cast<std::size_t>(width);
    for (int stored = 0; stored < rows; ++stored) {
        // A bottom-up file stores the bottom row first.
        const int y = topDown ? stored : rows - 1 - stored;
        // Each row lands directly in its final place; of four bottom-up rows, the first goes to y
        // = 3.
        if (reader.ReadRows(image.samples.data() + y * rowBytes, 1) != BmpError::None)
            throw std::runtime_error("cannot read " + path);
    }
    return image;
}
