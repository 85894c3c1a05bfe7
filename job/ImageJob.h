// The "Load Image" command: from the choice of an input BMP to a finished,
// descreened output BMP of the same size, walking the image in strips of up
// to 64 new rows behind 4 rows carried from the strip before.
#pragma once

#include <cstdint>
#include <string>

#include "filter/FilterParams.h"
#include "job/ImageJobUi.h"

enum class JobOutcome {
    Finished,   // the output file is complete and in place
    Cancelled,  // the user chose no file, or stopped the job; nothing was shown or left
    Failed,     // a warning was shown; no output file was left behind
};

// What a job found out about its image, for whoever reports on it.
struct JobReport {
    bool opened = false;  // the input was recognised; the rest is known
    std::string format;   // "bmp"
    std::int32_t width = 0;
    std::int64_t height = 0;  // rows
};

// Runs the whole command with these settings, which hold for the whole job.
JobOutcome RunImageJob(ImageJobUi& ui, const FilterSettings& settings, JobReport* report = nullptr);
