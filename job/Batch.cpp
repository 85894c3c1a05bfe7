// The batch: worker threads take the next item, run the image job on it
// with the item's files, and tell the observer.
#include "job/Batch.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

#include "files/FileIo.h"

#include "job/ImageJob.h"
#include "job/ImageJobUi.h"

namespace {

// "in/a.bmp" gives "a.bmp", and a path without a slash comes back whole. A path that ends in a
// slash gives an empty name.
std::string FileNameOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Any failure of lstat, not only a missing name, counts as not existing.
bool Exists(const std::string& path)
{
    // lstat looks at the name itself, so a symbolic link whose target is gone still counts as
    // existing.
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// Makes the folders above a file that are missing.
bool MakeFoldersOf(const std::string& file, std::string& error)
{
    // For "out/scans/a.bmp" the folder is "out/scans". A bare name or a file directly under the
    // root has no folder that could be missing.
    const auto slash = file.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return true;
    std::error_code code;
    // create_directories also returns false when the folders exist already, so the error code
    // decides and not the return value.
    std::filesystem::create_directories(file.substr(0, slash), code);
    if (code) {
        error = "cannot make the folder " + file.substr(0, slash) + ": " + code.message();
        return false;
    }
    return true;
}

// A private folder for an item's stand-ins of standard input and output,
// removed with what it holds.
class StreamFolder {
public:
    StreamFolder()
    {
        // An empty TMPDIR is treated like one that is not set.
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/tessaro-stream-XXXXXX";
        // mkdtemp replaces the X characters inside pattern, so pattern then holds the folder's
        // real name. On a failure path_ stays empty, which is what Made() tests, and errno holds
        // the cause.
        if (mkdtemp(pattern.data()) != nullptr)
            path_ = pattern;
    }
    ~StreamFolder()
    {
        if (!path_.empty()) {
            // The overload with an error code keeps a failed removal from throwing out of the
            // destructor.
            std::error_code ignored;
            std::filesystem::remove_all(path_, ignored);
        }
    }
    // Each object owns its folder; a copy would remove it a second time, while the first might
    // still be in use.
    StreamFolder(const StreamFolder&) = delete;
    StreamFolder& operator=(const StreamFolder&) = delete;

    bool Made() const { return !path_.empty(); }
    // Without a folder this yields a path directly under the root. RunItem returns with the error
    // before it opens such a path.
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Copies everything from one descriptor to another; the errno on a failure.
int CopyAll(int from, int to)
{
    // One MiB, on the heap rather than on a worker's stack.
    std::vector<char> buffer(std::size_t{1} << 20);
    for (;;) {
        const ssize_t got = read(from, buffer.data(), buffer.size());
        if (got == 0)
            return 0;
        if (got < 0) {
            // A signal interrupted the read before any data came; nothing is lost by asking again.
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (!files::WriteFull(to, buffer.data(), static_cast<std::size_t>(got)))
            return errno;
    }
}

// Serialises what the workers tell the observer.
class SharedObserver {
public:
    explicit SharedObserver(BatchObserver& observer) : observer_(observer) {}

    // Progress and Finished share one mutex, so an observer needs no lock of its own between these
    // two. The mutex is held during the call, so a slow observer holds up the other workers'
    // reports.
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
    // Keeps references to the item, the observer and the report, so all three must outlive this
    // object. RunItem passes its own copy of the item, in which "-" is already replaced by a real
    // path.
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
        // The problem is recorded before the job is refused, so that RunItem finds it set and does
        // not put a more general one over it.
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
    // A warning goes in both lists: messages keeps everything in the order it was said, warnings
    // only the job's own.
    void ShowWarning(const std::string& text) override
    {
        report_.messages.push_back(text);
        report_.warnings.push_back(text);
    }
    // The file modules' lines come first, with the item's other messages.
    void ReportLine(const std::string& line) override { report_.messages.push_back(line); }
    // The name was taken while the job wrote: a file that appeared meanwhile wins.
    void ShowOutputExists(const std::string& path, const std::string& writeWarning) override
    {
        // The warning comes first, so the messages read as cause and then consequence.
        ShowWarning(writeWarning);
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
        // With a range of 100 to 300, position 150 gives 50 / 200 = 0.25. An empty range counts as
        // done, which also avoids dividing by zero, and positions outside the range are clamped to
        // 0 or 1.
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

// Runs one item from start to report. The report starts out as Failed, so the early returns for
// errors need only set the problem and a message.
ItemReport RunItem(const BatchItem& item, std::size_t index, const JobSettings& settings, const BatchOptions& options,
                   SharedObserver& observer)
{
    const auto start = std::chrono::steady_clock::now();
    ItemReport report;
    report.index = index;
    report.item = item;
    // Outputs only ever appear complete, so one that exists is done.
    if (options.skipExisting && item.output != StandardStream && Exists(item.output)) {
        report.status = ItemStatus::Skipped;
        return report;
    }
    // Standard input and output: the job reads and writes files, so the
    // input is first taken into one, and the output goes out of one at the end.
    BatchItem job = item;
    StreamFolder streams;
    const bool fromStdin = item.input == StandardStream, toStdout = item.output == StandardStream;
    if (fromStdin || toStdout) {
        int failed = streams.Made() ? 0 : errno;
        if (failed == 0 && fromStdin) {
            job.input = streams / "standard-input";
            // O_EXCL refuses a name that exists already, and mode 0600 keeps the input's data to
            // its owner.
            const int fd = open(job.input.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            failed = fd < 0 ? errno : CopyAll(STDIN_FILENO, fd);
            // close can be the first to report a failed write, so its result counts, but it must
            // not replace an earlier error from the copy.
            if (fd >= 0 && close(fd) != 0 && failed == 0)
                failed = errno;
        }
        if (toStdout)
            job.output = streams / "standard-output";
        if (failed != 0) {
            report.problem = ItemProblem::JobFailed;
            report.messages.push_back(std::string("cannot take standard input: ") + std::strerror(failed));
            return report;
        }
    }
    std::string error;
    if (options.makeFolders && !MakeFoldersOf(item.output, error)) {
        report.problem = ItemProblem::JobFailed;
        report.messages.push_back(error);
        return report;
    }
    ItemJobUi ui(job, index, options, observer, report);
    const JobOutcome outcome = RunImageJob(ui, settings, &report.job);
    // The format and size are passed on even when the job fails later, as long as the input was
    // opened.
    if (report.job.opened) {
        report.format = report.job.format;
        report.width = report.job.width;
        report.height = report.job.height;
    }
    report.status = outcome == JobOutcome::Finished ? ItemStatus::Written : ItemStatus::Failed;
    // Standard output gets its first byte only after the job has finished, so a job that fails or
    // is stopped sends nothing down the pipe.
    if (outcome == JobOutcome::Finished && toStdout) {
        const int fd = open(job.output.c_str(), O_RDONLY | O_CLOEXEC);
        const int failed = fd < 0 ? errno : CopyAll(fd, STDOUT_FILENO);
        if (fd >= 0)
            close(fd);
        if (failed != 0) {
            report.status = ItemStatus::Failed;
            report.problem = ItemProblem::JobFailed;
            report.messages.push_back(std::string("cannot write to standard output: ") + std::strerror(failed));
        }
    }
    // A problem the job's interface set, such as OutputExists, is more exact than the outcome and
    // is kept. Only an unset one is derived from the outcome.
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
    // Index of the next item to hand out. It and summary are guarded by mutex while workers run.
    std::size_t next = 0;
    BatchSummary summary;
    const int jobs = std::max(1, options.jobs);
    // An image alone gets every lane; side by side, each gets one.
    JobSettings settings = options.settings;
    // With jobs 4 and lanes 2, a single image gets 4 lanes; two or more images get 1 lane each, so
    // that lanes and workers do not multiply.
    settings.lanes = items.size() == 1 ? std::max(jobs, settings.lanes) : 1;

    const auto work = [&] {
        for (;;) {
            std::size_t index = 0;
            {
                std::lock_guard lock(mutex);
                // The test and the increment happen under one lock, so an index is handed out once
                // and next never passes the size of the list.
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
            // Called after the batch's mutex is released, so other workers can take items
            // meanwhile. Reports arrive in the order items end, which need not be the order of the
            // list.
            shared.Finished(report);
        }
    };

    std::vector<std::thread> workers;
    // The calling thread is one of these, so the loop starts one fewer: 8 jobs and 3 items make 2
    // workers. An empty list starts none.
    const std::size_t threads = std::min<std::size_t>(static_cast<std::size_t>(jobs), items.size());
    for (std::size_t k = 1; k < threads; ++k) {
        try {
            workers.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // the workers that started do the rest
        }
    }
    // The caller works too, so the batch gets done even if no thread could be started.
    work();
    for (std::thread& worker : workers)
        worker.join();
    // Every worker has been joined, so next can be read without the lock. If 4 of 10 items were
    // taken before a stop, 6 are left.
    summary.notStarted = items.size() - next;
    return summary;
}
