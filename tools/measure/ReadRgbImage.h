// Reads a whole 24-bit BMP into memory, top row first, through the
// project's BMP reader.
#pragma once

#include <string>

#include "bmp/BmpReader.h"
#include "tools/measure/ImageMetrics.h"

// Throws std::runtime_error when the file cannot be read as a 24-bit BMP.
RgbImage ReadRgbImage(const std::string& path);

// Opens a 24-bit BMP with reader, positioned at its first stored row, and
// hands back its width and height (negative for a top-down file); throws
// std::runtime_error, holding nothing, when it cannot.
struct BmpShape {
    int width, height;
};
BmpShape OpenRgbBmp(const std::string& path, BmpReader& reader);
