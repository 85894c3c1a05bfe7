// A plain model of the whole "Load Image" job: the strip walk over an image
// in stored row order, the rows each strip writes, and the bytes of the
// finished output file. Built on the reference filter model.
#pragma once

#include <cstdint>
#include <vector>

#include "filter/FilterParams.h"
#include "tests/support/TestBmp.h"

namespace reference {

// The filtered image, rows in the input's stored order, same width and
// stored height (negative stays negative: a top-down file stays top-down).
TestImage ReferenceDescreen(const TestImage& input, const FilterParameters& params, bool dpi300, bool turbo);

// The bytes of the 24-bit BMP file the tool writes for image: 14 + 40 header
// bytes, then the rows in stored order, each padded with zeros to 4 bytes.
std::vector<std::uint8_t> ReferenceBmpFile(const TestImage& image);

}  // namespace reference
