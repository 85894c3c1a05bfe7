#include "tools/descreen/RgbImageFile.h"

#include <stdexcept>

#include "bmp/BmpFile.h"

void WriteRgbImage(const RgbImage& image, const std::string& path)
{
    if (BmpCreate(image.width, 24, path.c_str()) != 0)
        throw std::runtime_error("cannot write " + path);
    const std::size_t rowBytes = 3 * static_cast<std::size_t>(image.width);
    // Bottom-up: the picture's last row is stored first.
    for (int y = image.height - 1; y >= 0; --y)
        if (BmpWriteRows(image.samples.data() + y * rowBytes, 1) != 0)
            throw std::runtime_error("cannot write " + path);
    if (BmpFinish() != 0)
        throw std::runtime_error("cannot write " + path);
}
