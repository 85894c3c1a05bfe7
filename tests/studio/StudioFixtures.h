// Pictures for the studio's tests: in memory as the decoder leaves them,
// halftone-like content, and the image job's output for the same pixels.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "filter/FilterParams.h"
#include "formats/ImageInfo.h"
#include "studio/Picture.h"
#include "tests/support/TestBmp.h"

// A picture holding image's rows as stored (bottom-up when its height is
// positive, as a BMP), every row ready.
std::shared_ptr<Picture> PictureOf(const TestImage& image);

// A picture of any layout from its stored samples, every row ready.
std::shared_ptr<Picture> PictureOf(const PictureShape& shape, const std::vector<std::uint8_t>& samples);

// Something to filter: a halftone screen of round dots over a gradient,
// turned by `angle` degrees, with a dark bar (an edge) and noise.
TestImage HalftoneImage(std::int32_t width, std::int32_t height, double period, double angle, std::uint32_t seed);

// The image job's output for image with these settings, run by the batch
// engine as tessaro-cli runs it; rows as stored.
TestImage JobOutput(const TestImage& image, const FilterSettings& settings);

// Writes a TIFF, PNG or JPEG file with the formats layer: rows as a reader
// delivers them (ImageInfo's layout).
void WriteFormatFile(const std::string& path, formats::FileFormat format, const formats::ImageInfo& info,
                     const std::vector<std::uint8_t>& rows);

// A scan file made for a test, and the samples the studio must read from it:
// stored rows, B,G,R or grey, 16-bit samples native-endian.
struct ScanFile {
    std::string path;
    PictureShape shape;
    std::vector<std::uint8_t> samples;
};

// A halftone picture of width x height written into folder as kind: "bmp
// bottom-up", "bmp top-down", or "png" or "tiff" with "rgb8", "rgb16",
// "grey8" or "grey16" (16-bit samples get low bits of their own).
ScanFile MakeScanFile(const std::string& folder, const std::string& kind, std::int32_t width, std::int32_t height);
