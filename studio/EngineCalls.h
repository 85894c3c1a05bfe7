// Everything the studio asks of the image job and the batch runner, in one
// place: saving and folder runs go through RunBatch, the engine that
// tessaro-cli runs, so their files are tessaro-cli's to the byte, written
// as atomically.
#pragma once

#include <QString>
#include <vector>

#include "job/Batch.h"
#include "studio/FilterChoice.h"

// The batch options for these settings, on every core (images at once, or
// the lanes of a single image). replace: an existing output is replaced
// (the save dialog asked first).
BatchOptions EngineOptions(const StudioSettings& settings, bool replace);

// What a run with these settings does, in a line for the user.
QString DescribeSettings(const StudioSettings& settings);

// RunBatch.
BatchSummary RunEngine(const std::vector<BatchItem>& items, const BatchOptions& options, BatchObserver& observer);
