// Writes a whole 8-bit RGB picture as a 24-bit BMP through the project's BMP
// writer (the reader is tools/measure's ReadRgbImage).
#pragma once

#include <string>

#include "tools/measure/ImageMetrics.h"

// Throws std::runtime_error when the file cannot be written.
void WriteRgbImage(const RgbImage& image, const std::string& path);
