// The "Load Image" command: from the choice of an input BMP to a finished,
// descreened output BMP of the same size, walking the image in strips of up
// to 64 new rows behind 4 rows carried from the strip before.
#pragma once

#include "filter/FilterParams.h"
#include "job/ImageJobUi.h"

enum class JobOutcome {
    Finished,   // the output file is complete and in place
    Cancelled,  // the user chose no file; nothing was shown
    Failed,     // a warning was shown; no output file was left behind
};

// Runs the whole command with these settings, which hold for the whole job.
JobOutcome RunImageJob(ImageJobUi& ui, const FilterSettings& settings);
