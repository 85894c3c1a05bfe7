// The output side of the strip pipeline: one write at a time, on its own thread.
#include "job/StripWriter.h"

#include "bmp/BmpFile.h"

// A single mutex guards the hand-over of rows, count and result, and one condition variable wakes
// both sides. Start raises inFlight_, Serve writes and lowers it, and Collect and the destructor
// wait for that. The first Start creates the thread, so a writer that was never used has none to
// join.
StripWriter::~StripWriter()
{
    if (!thread_.joinable())
        return;
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !inFlight_; });
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void StripWriter::Start(const std::uint8_t* rows, int count)
{
    {
        std::lock_guard lock(mutex_);
        rows_ = rows;
        count_ = count;
        inFlight_ = true;
    }
    if (!thread_.joinable())
        thread_ = std::thread(&StripWriter::Serve, this);
    changed_.notify_all();
}

int StripWriter::Collect()
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !inFlight_; });
    const int result = result_;
    // Cleared so that a second Collect without a new Start returns 0 instead of the old result.
    result_ = 0;
    return result;
}

void StripWriter::Serve()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return inFlight_ || stopping_; });
        if (!inFlight_)
            return;
        const std::uint8_t* rows = rows_;
        const int count = count_;
        lock.unlock();
        const int result = BmpWriteRows(rows, count);
        lock.lock();
        result_ = result;
        inFlight_ = false;
        changed_.notify_all();
    }
}
