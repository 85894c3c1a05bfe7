// The "Load Image" command: from the choice of an input image to a finished,
// descreened output image of the same size, walking the image in strips.
// A BMP goes through the classic filter as it always has; TIFF, PNG and
// JPEG files too, and through the measured descreen when it is asked for.
#pragma once

#include "job/ImageJobUi.h"
#include "job/JobReport.h"
#include "job/JobSettings.h"

enum class JobOutcome {
    Finished,   // the output file is complete and in place
    Cancelled,  // the user chose no file, or stopped the job; nothing was shown or left
    Failed,     // a warning was shown; no output file was left behind
};

// Runs the whole command with these settings, which hold for the whole job.
// report, when given, receives what the job found out and what stopped it.
JobOutcome RunImageJob(ImageJobUi& ui, const JobSettings& settings, JobReport* report = nullptr);
