// The lane threads: they wait for a run, take items until none is left and
// report back.
#include "job/LaneThreads.h"

#include <system_error>
#include <utility>

// Shares one run's items among the calling thread and the lane threads, which sleep between runs.
// Run publishes the work, count and a new generation under the mutex and wakes the lanes; every
// lane then claims items from one atomic counter. The last lane thread to finish wakes Run, so the
// next run must wait until this one returns.
LaneThreads::LaneThreads(int lanes)
{
    for (int lane = 1; lane < lanes; ++lane) {
        try {
            threads_.emplace_back(&LaneThreads::Serve, this, lane);
        } catch (const std::system_error&) {
            break;  // out of threads: the lanes started do the work
        }
    }
}

LaneThreads::~LaneThreads()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
}

void LaneThreads::Run(std::int64_t count, const Work& work)
{
    if (threads_.empty() || count <= 1) {
        for (std::int64_t item = 0; item < count; ++item)
            work(0, item);
        return;
    }
    {
        std::lock_guard lock(mutex_);
        work_ = &work;
        count_ = count;
        next_.store(0);
        // Counts lane threads only: the caller is itself lane 0 and finishes its own items before
        // it waits.
        busy_ = static_cast<int>(threads_.size());
        ++generation_;
    }
    changed_.notify_all();
    TakeItems(0);
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return busy_ == 0; });
    work_ = nullptr;
    if (thrown_)
        std::rethrow_exception(std::exchange(thrown_, nullptr));
}

void LaneThreads::TakeItems(int lane)
{
    try {
        for (std::int64_t item = next_.fetch_add(1); item < count_; item = next_.fetch_add(1))
            (*work_)(lane, item);
    } catch (...) {
        // Pushing the counter to the end makes the other lanes stop after their current item.
        next_.store(count_);
        std::lock_guard lock(mutex_);
        if (!thrown_)
            thrown_ = std::current_exception();
    }
}

void LaneThreads::Serve(int lane)
{
    std::uint64_t seen = 0;
    std::unique_lock lock(mutex_);
    for (;;) {
        // Comparing generations keeps a lane from serving one run twice, even on a spurious
        // wakeup.
        changed_.wait(lock, [&] { return stopping_ || generation_ != seen; });
        if (stopping_)
            return;
        seen = generation_;
        lock.unlock();
        TakeItems(lane);
        lock.lock();
        if (--busy_ == 0)
            changed_.notify_all();
    }
}
