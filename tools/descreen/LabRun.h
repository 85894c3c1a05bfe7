// The measured descreen over a whole picture held in memory, done as the
// image job does it: the screen measured from the planned tiles, then the
// filter run strip by strip with its context rows.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "filter/MeasuredFilter.h"
#include "filter/ScreenEstimate.h"
#include "tools/measure/ImageMetrics.h"

struct LabOptions {
    std::optional<double> period;     // the user's period instead of the measured one
    MeasuredFilterSettings settings;  // its period is filled in; the rest tunes the filter
    int stripRows = 64;
};

struct LabResult {
    ScreenEstimate estimate;
    std::string filter;  // the filter's boxes, for reports
    RgbImage image;
};

LabResult RunMeasuredDescreen(const RgbImage& scan, const LabOptions& options);

// The filter over a whole picture of interleaved samples in strips of
// stripRows, each with the context rows that lie inside the picture; with
// follow, each strip after the first goes on from the one before it
// (MeasuredFilter::FilterNext).
template <typename Sample>
std::vector<Sample> FilterInStrips(MeasuredFilter& filter, const std::vector<Sample>& picture, int width, int height,
                                   int channels, int stripRows, bool follow = false);

// The screen measured from the planned tiles of a picture, as a job does.
ScreenEstimate MeasureScreenOf(const RgbImage& scan);

// The measured screen, or the user's period, with the lab's tuning.
MeasuredFilterSettings LabSettings(const ScreenEstimate& estimate, const LabOptions& options);
