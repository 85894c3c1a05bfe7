// The job's file thread: reads and writes in request order.
#include "job/StripIo.h"

#include <algorithm>
#include <system_error>

// Runs queued reads and writes one at a time on a thread started by the first request. Tickets
// rise in queue order, so doneUpTo_ alone tells which requests have run, and Collect waits on it
// before taking the result. One condition variable serves both directions: new work for the
// thread, finished work for the caller.
StripIo::~StripIo()
{
    if (!thread_.joinable())
        return;
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return queue_.empty() && doneUpTo_ == nextTicket_ - 1; });
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

int StripIo::StartRead(std::uint8_t* rows, int count)
{
    return Start({0, false, rows, count});
}

int StripIo::StartWrite(const std::uint8_t* rows, int count)
{
    // Request has one pointer for both directions; its write flag sends these rows to the writer.
    return Start({0, true, const_cast<std::uint8_t*>(rows), count});
}

int StripIo::Start(Request request)
{
    std::unique_lock lock(mutex_);
    request.ticket = nextTicket_++;
    queue_.push_back(request);
    if (!thread_.joinable() && !noThread_) {
        try {
            thread_ = std::thread(&StripIo::Serve, this);
        } catch (const std::system_error&) {
            // Out of threads or memory for a stack: the job still runs, one
            // step after the other.
            noThread_ = true;
        }
    }
    if (noThread_) {
        // Without a thread the queue holds just this request, so the oldest is the one just made.
        RunOldest(lock);
        return request.ticket;
    }
    lock.unlock();
    changed_.notify_all();
    return request.ticket;
}

BmpError StripIo::Collect(int ticket)
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return doneUpTo_ >= ticket; });
    const auto done = std::find_if(results_.begin(), results_.end(), [&](const auto& r) { return r.first == ticket; });
    // A ticket already collected has no result left and reads as a failure.
    if (done == results_.end())
        return BmpError::ReadFailed;
    const BmpError result = done->second;
    results_.erase(done);
    return result;
}

void StripIo::Serve()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return !queue_.empty() || stopping_; });
        // Testing the queue rather than stopping_ lets requests still queued run before the thread
        // ends.
        if (queue_.empty())
            return;
        RunOldest(lock);
    }
}

void StripIo::RunOldest(std::unique_lock<std::mutex>& lock)
{
    const Request request = queue_.front();
    queue_.pop_front();
    // The lock is dropped during file work so the job can queue or collect meanwhile.
    lock.unlock();
    const BmpError result =
        request.write ? writer_.WriteRows(request.rows, request.count) : reader_.ReadRows(request.rows, request.count);
    lock.lock();
    results_.emplace_back(request.ticket, result);
    doneUpTo_ = request.ticket;
    changed_.notify_all();
}
