#include "tools/measure/ReadRgbImage.h"

#include <cstdlib>
#include <stdexcept>

#include "bmp/BmpFile.h"

BmpShape OpenRgbBmp(const std::string& path)
{
    std::int32_t width = 0, height = 0, bitCount = 0;
    if (BmpOpen(&width, &height, &bitCount, path.c_str()) != 0)
        throw std::runtime_error("cannot read " + path);
    if (bitCount != 24) {
        BmpClose();
        throw std::runtime_error(path + " is not a 24-bit BMP");
    }
    return {width, height};
}

RgbImage ReadRgbImage(const std::string& path)
{
    const auto [width, height] = OpenRgbBmp(path);
    const bool topDown = height < 0;
    const int rows = std::abs(height);
    RgbImage image{width, rows, std::vector<std::uint8_t>(3 * static_cast<std::size_t>(width) * rows)};
    const std::size_t rowBytes = 3 * static_cast<std::size_t>(width);
    for (int stored = 0; stored < rows; ++stored) {
        // A bottom-up file stores the bottom row first.
        const int y = topDown ? stored : rows - 1 - stored;
        if (BmpReadRows(image.samples.data() + y * rowBytes, 1) != 0)
            throw std::runtime_error("cannot read " + path);
    }
    BmpClose();
    return image;
}
