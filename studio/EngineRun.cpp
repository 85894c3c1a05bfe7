// The batch engine's run on its own thread, told to the window through
// queued calls.
#include "studio/EngineRun.h"

#include <chrono>
#include <mutex>

#include "studio/EngineCalls.h"

namespace {

// Runs a batch on a worker thread and brings its news back to the thread the EngineRun lives on.
// RunEngine calls the Observer on the worker, and each report becomes a queued call that emits the
// signal from the receiver's event loop. In the other direction goes the stop flag, set by Stop
// and read through Stopping.
constexpr auto ProgressEvery = std::chrono::milliseconds(50);

}  // namespace

// Called by the runner one call at a time; passes what it hears to the
// run's thread.
class EngineRun::Observer : public BatchObserver {
public:
    Observer(EngineRun& run, std::size_t items) : run_(run), fractions_(items, 0.0) {}

    void Progress(std::size_t index, double fraction) override
    {
        fractions_[index] = fraction;
        const auto now = std::chrono::steady_clock::now();
        // A fraction that comes too soon is stored but not posted; the next post includes it.
        // Finished posts without this check.
        if (now - lastPost_ < ProgressEvery)
            return;
        lastPost_ = now;
        Post();
    }
    void Finished(const ItemReport& report) override
    {
        fractions_[report.index] = 1.0;
        QMetaObject::invokeMethod(
            &run_, [run = &run_, report] { emit run->ItemFinished(report); }, Qt::QueuedConnection);
        Post();
    }
    bool Stopping() const override { return run_.stop_.load(); }

private:
    void Post()
    {
        double done = 0;
        for (const double fraction : fractions_)
            done += fraction;
        // With four items, one finished and one half done, the share is 1.5 / 4 = 0.375.
        const double share = fractions_.empty() ? 1.0 : done / static_cast<double>(fractions_.size());
        QMetaObject::invokeMethod(
            &run_, [run = &run_, share] { emit run->Progress(share); }, Qt::QueuedConnection);
    }

    EngineRun& run_;
    std::vector<double> fractions_;
    std::chrono::steady_clock::time_point lastPost_{};
};

EngineRun::EngineRun(QObject* parent) : QObject(parent)
{
}

EngineRun::~EngineRun()
{
    Stop();
    if (thread_.joinable())
        thread_.join();
}

bool EngineRun::Start(std::vector<BatchItem> items, const BatchOptions& options)
{
    if (Running())
        return false;
    // A thread that has run to its end is still joinable, and assigning over it would terminate
    // the program.
    if (thread_.joinable())
        thread_.join();
    stop_ = false;
    ended_ = false;
    thread_ = std::thread([this, items = std::move(items), options] {
        Observer observer(*this, items.size());
        const BatchSummary summary = RunEngine(items, options, observer);
        QMetaObject::invokeMethod(
            this,
            [this, summary] {
                ended_ = true;
                emit Finished(summary);
            },
            Qt::QueuedConnection);
    });
    return true;
}

void EngineRun::Stop()
{
    stop_ = true;
}
