// Everything the studio asks of the image job and the batch runner, in one
// place: saving and folder runs go through RunBatch, the engine that
// tessaro-cli runs, so their files are tessaro-cli's to the byte, written
// as atomically. Today's job reads 24-bit BMP files and runs the classic
// filter with FilterSettings; when it takes other formats and the measured
// mode, only this file changes.
#pragma once

#include <QString>
#include <vector>

#include "formats/FileFormat.h"
#include "job/Batch.h"
#include "studio/FilterChoice.h"

// Why the engine cannot filter with these settings, or write a file in this
// format ("bmp", "tiff", "png", "jpeg"); empty when it can.
QString WhyEngineCannotFilter(const StudioSettings& settings);
QString WhyEngineCannotWrite(const std::string& format);

// Whether a folder run takes files of this format.
bool EngineReads(formats::FileFormat format);

// The batch options for these settings. replace: an existing output is
// replaced (the save dialog asked first); jobs: images at once.
BatchOptions EngineOptions(const StudioSettings& settings, bool replace, int jobs);

// RunBatch.
BatchSummary RunEngine(const std::vector<BatchItem>& items, const BatchOptions& options, BatchObserver& observer);
