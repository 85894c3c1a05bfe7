// Many images in one run: each input descreened to its output by the image
// job, several at once, with a report of what happened to each. The
// command-line tool and the desktop tools run their lists through it.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "job/JobReport.h"
#include "job/JobSettings.h"

// "-" as an input or an output: standard input, standard output.
inline constexpr const char* StandardStream = "-";

struct BatchItem {
    std::string input;
    std::string output;
};

enum class ItemStatus {
    Written,  // the output is complete and in place
    Skipped,  // its output existed already and was left alone
    Failed,   // nothing was left under the output's name
};

enum class ItemProblem {
    None,
    OutputExists,  // and it was not to be replaced
    JobFailed,     // the job warned: see the messages
    Stopped,       // the run was stopped while the job ran
};

struct ItemReport {
    std::size_t index = 0;  // in the list given
    BatchItem item;
    ItemStatus status = ItemStatus::Failed;
    ItemProblem problem = ItemProblem::None;
    std::vector<std::string> messages;  // what went wrong, in the order it was said: the file modules' lines too
    std::vector<std::string> warnings;  // of those, the job's own warnings
    JobReport job;                      // what the job found out, and its problem
    std::int32_t width = 0;             // of the image, once it was opened
    std::int64_t height = 0;
    std::string format;  // of the input, once it was recognised
    double seconds = 0;
};

struct BatchOptions {
    JobSettings settings;
    int jobs = 1;               // images at once; an image alone uses them as lanes, up to four
    bool skipExisting = false;  // an input whose output exists is skipped
    bool replace = false;       // an existing output may be replaced
    bool sync = true;           // an output reaches the disk before it is named
    bool makeFolders = false;   // the folders an output goes in are made when missing
};

// Told what happens, from the runner's threads, one call at a time.
class BatchObserver {
public:
    virtual ~BatchObserver() = default;
    // How far the image at index is, 0..1.
    virtual void Progress(std::size_t /*index*/, double /*fraction*/) {}
    virtual void Finished(const ItemReport& report) = 0;
    // True to start no further item; items under way end as soon as they can.
    virtual bool Stopping() const { return false; }
};

struct BatchSummary {
    std::size_t written = 0;
    std::size_t skipped = 0;
    std::size_t failed = 0;
    std::size_t notStarted = 0;  // left when the run was stopped
};

// Runs every item once, options.jobs at a time, and returns when all have
// ended or the observer asked to stop.
BatchSummary RunBatch(const std::vector<BatchItem>& items, const BatchOptions& options, BatchObserver& observer);
