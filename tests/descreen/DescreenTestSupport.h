// Generated scans in memory for the measured descreen's tests.
#pragma once

#include <cstdint>
#include <vector>

#include "filter/MeasuredFilter.h"
#include "filter/ScreenEstimate.h"
#include "tools/descreen/LabRun.h"
#include "tools/measure/ImageMetrics.h"
#include "tools/sample/SampleGenerator.h"

struct GeneratedPage {
    RgbImage original, scan;  // top row first
};

// A page of the sample scene (ramps, landscape, line work, text), printed
// and scanned as settings say; solidInk sets text and lines in solid black.
GeneratedPage MakePage(const SampleSettings& settings, bool solidInk);
