// Generated scans in memory for the measured descreen's tests, and the
// filter run over a whole picture strip by strip.
#pragma once

#include <cstdint>
#include <vector>

#include "filter/MeasuredFilter.h"
#include "filter/ScreenEstimate.h"
#include "tools/measure/ImageMetrics.h"
#include "tools/sample/SampleGenerator.h"

struct GeneratedPage {
    RgbImage original, scan;  // top row first
};

// A page of the sample scene (ramps, landscape, line work, text), printed
// and scanned as settings say; solidInk sets text and lines in solid black.
GeneratedPage MakePage(const SampleSettings& settings, bool solidInk);

// The filter over a whole picture of interleaved samples in strips of
// stripRows, each with the context rows that lie inside the picture.
template <typename Sample>
std::vector<Sample> FilterInStrips(MeasuredFilter& filter, const std::vector<Sample>& picture, int width, int height,
                                   int channels, int stripRows);
