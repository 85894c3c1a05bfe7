// Reads a whole 24-bit BMP into memory, top row first, through the
// project's BMP reader.
#pragma once

#include <string>

#include "tools/measure/ImageMetrics.h"

// Throws std::runtime_error when the file cannot be read as a 24-bit BMP.
RgbImage ReadRgbImage(const std::string& path);
