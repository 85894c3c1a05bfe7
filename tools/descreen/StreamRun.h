// The measured descreen from file to file in strips, as the image job will
// run it (one thread, no progress): a first pass over the input gathers the
// screen measurement's tiles, a second filters strip by strip with the
// context rows each strip needs, so memory grows with the width only.
#pragma once

#include <string>

#include "tools/descreen/LabRun.h"

struct StreamResult {
    ScreenEstimate estimate;
    std::string filter;  // the filter's boxes, for reports
};

// Reads a 24-bit BMP and writes the result as one; throws
// std::runtime_error when a file cannot be read or written.
StreamResult StreamMeasuredDescreen(const std::string& input, const std::string& output, const LabOptions& options);
