// The job's file thread: reads and writes in request order.
#include "job/StripIo.h"

#include "bmp/BmpFile.h"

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
    return Start({0, true, const_cast<std::uint8_t*>(rows), count});
}

int StripIo::Start(Request request)
{
    {
        std::lock_guard lock(mutex_);
        request.ticket = nextTicket_++;
        results_.push_back(0);
        queue_.push_back(request);
    }
    if (!thread_.joinable())
        thread_ = std::thread(&StripIo::Serve, this);
    changed_.notify_all();
    return request.ticket;
}

int StripIo::Collect(int ticket)
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return doneUpTo_ >= ticket; });
    return results_[static_cast<std::size_t>(ticket)];
}

void StripIo::Serve()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return !queue_.empty() || stopping_; });
        if (queue_.empty())
            return;
        const Request request = queue_.front();
        queue_.pop_front();
        lock.unlock();
        const int result =
            request.write ? BmpWriteRows(request.rows, request.count) : BmpReadRows(request.rows, request.count);
        lock.lock();
        results_[static_cast<std::size_t>(request.ticket)] = result;
        doneUpTo_ = request.ticket;
        changed_.notify_all();
    }
}
