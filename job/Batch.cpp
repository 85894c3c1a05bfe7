// The batch: worker threads take the next item, run the image job on it
// with the item's files, and tell the observer.
#include "job/Batch.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <system_error>
#include <thread>

#include "job/ImageJob.h"
#include "job/ImageJobUi.h"

namespace {

std::string FileNameOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool Exists(const std::string& path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// Makes the folders above a file that are missing.
bool MakeFoldersOf(const std::string& file, std::string& error)
{
    const auto slash = file.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return true;
    std::error_code code;
    std::filesystem::create_directories(file.substr(0, slash), code);
    if (code) {
        error = "cannot make the folder " + file.substr(0, slash) + ": " + code.message();
        return false;
    }
    return true;
}

// Serialises what the workers tell the observer.
class SharedObserver {
public:
    explicit SharedObserver(BatchObserver& observer) : observer_(observer) {}

    void Progress(std::size_t index, double fraction)
    {
        std::lock_guard lock(mutex_);
        observer_.Progress(index, fraction);
    }
    void Finished(const ItemReport& report)
    {
        std::lock_guard lock(mutex_);
        observer_.Finished(report);
    }
    bool Stopping() const { return observer_.Stopping(); }

private:
    BatchObserver& observer_;
    std::mutex mutex_;
};

// One item's job: its files are chosen in advance, its warnings kept.
class ItemJobUi : public ImageJobUi {
public:
    ItemJobUi(const BatchItem& item, std::size_t index, const BatchOptions& options, SharedObserver& observer,
              ItemReport& report)
        : item_(item), index_(index), replace_(options.replace), sync_(options.sync), observer_(observer),
          report_(report)
    {
    }

    bool ChooseInputFile(std::string& path, std::string& name) override
    {
        path = item_.input;
        name = FileNameOf(item_.input);
        return true;
    }
    bool ChooseOutputFile(std::string& path, std::string& name) override
    {
        if (!replace_ && Exists(item_.output)) {
            report_.problem = ItemProblem::OutputExists;
            report_.messages.push_back(item_.output + " already exists");
            return false;
        }
        path = item_.output;
        name = FileNameOf(item_.output);
        return true;
    }
    files::OutputOptions OutputChoice() const override { return {.replace = replace_, .sync = sync_}; }
    void ShowWarning(const std::string& text) override { report_.messages.push_back(text); }
    // The name was taken while the job wrote: a file that appeared meanwhile wins.
    void ShowOutputExists(const std::string& path, const std::string& writeWarning) override
    {
        report_.messages.push_back(writeWarning);
        report_.problem = ItemProblem::OutputExists;
        report_.messages.push_back(path + " already exists");
    }
    void SetProgressRange(std::int64_t lower, std::int64_t upper) override
    {
        lower_ = lower;
        upper_ = upper;
    }
    void SetProgressPos(std::int64_t position) override
    {
        const std::int64_t span = upper_ - lower_;
        const double done = span <= 0 ? 1.0 : std::clamp(double(position - lower_) / double(span), 0.0, 1.0);
        observer_.Progress(index_, done);
    }
    void BeginWaitCursor() override {}
    void EndWaitCursor() override {}
    bool Stopping() const override { return observer_.Stopping(); }

private:
    const BatchItem& item_;
    std::size_t index_;
    bool replace_;
    bool sync_;
    SharedObserver& observer_;
    ItemReport& report_;
    std::int64_t lower_ = 0;
    std::int64_t upper_ = 0;
};

ItemReport RunItem(const BatchItem& item, std::size_t index, const FilterSettings& settings,
                   const BatchOptions& options, SharedObserver& observer)
{
    const auto start = std::chrono::steady_clock::now();
    ItemReport report;
    report.index = index;
    report.item = item;
    // Outputs only ever appear complete, so one that exists is done.
    if (options.skipExisting && Exists(item.output)) {
        report.status = ItemStatus::Skipped;
        return report;
    }
    std::string error;
    if (options.makeFolders && !MakeFoldersOf(item.output, error)) {
        report.problem = ItemProblem::JobFailed;
        report.messages.push_back(error);
        return report;
    }
    ItemJobUi ui(item, index, options, observer, report);
    JobReport job;
    const JobOutcome outcome = RunImageJob(ui, settings, &job);
    report.format = job.format;
    report.width = job.width;
    report.height = job.height;
    report.status = outcome == JobOutcome::Finished ? ItemStatus::Written : ItemStatus::Failed;
    if (outcome == JobOutcome::Failed && report.problem == ItemProblem::None)
        report.problem = ItemProblem::JobFailed;
    else if (outcome == JobOutcome::Cancelled && report.problem == ItemProblem::None)
        report.problem = ItemProblem::Stopped;
    report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return report;
}

}  // namespace

BatchSummary RunBatch(const std::vector<BatchItem>& items, const BatchOptions& options, BatchObserver& observer)
{
    SharedObserver shared(observer);
    std::mutex mutex;
    std::size_t next = 0;
    BatchSummary summary;
    const int jobs = std::max(1, options.jobs);
    // An image alone gets every lane; side by side, each gets one.
    FilterSettings settings = options.settings;

    const auto work = [&] {
        for (;;) {
            std::size_t index = 0;
            {
                std::lock_guard lock(mutex);
                if (next == items.size() || shared.Stopping())
                    return;
                index = next++;
            }
            const ItemReport report = RunItem(items[index], index, settings, options, shared);
            {
                std::lock_guard lock(mutex);
                switch (report.status) {
                case ItemStatus::Written: ++summary.written; break;
                case ItemStatus::Skipped: ++summary.skipped; break;
                case ItemStatus::Failed: ++summary.failed; break;
                }
            }
            shared.Finished(report);
        }
    };

    std::vector<std::thread> workers;
    const std::size_t threads = std::min<std::size_t>(static_cast<std::size_t>(jobs), items.size());
    for (std::size_t k = 1; k < threads; ++k) {
        try {
            workers.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // the workers that started do the rest
        }
    }
    work();
    for (std::thread& worker : workers)
        worker.join();
    summary.notStarted = items.size() - next;
    return summary;
}
