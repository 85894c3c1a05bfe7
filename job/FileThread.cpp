// The job's file thread: requests in the order they were made.
#include "job/FileThread.h"

#include <algorithm>
#include <stdexcept>
#include <system_error>

FileThread::~FileThread()
{
    // No thread ever started: each request already ran inside Start, so there is nothing to wait
    // for.
    if (!thread_.joinable())
        return;
    {
        std::unique_lock lock(mutex_);
        // An empty queue is not enough, because RunOldest takes a request off before running it.
        // After tickets 0 to 2, nextTicket_ is 3 and the wait lasts until doneUpTo_ is 2.
        changed_.wait(lock, [this] { return queue_.empty() && doneUpTo_ == nextTicket_ - 1; });
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

int FileThread::Start(Request request)
{
    std::unique_lock lock(mutex_);
    if (queue_.size() + results_.size() >= MaxUncollected)
        throw std::logic_error("FileThread: too many requests not collected");
    const int ticket = nextTicket_++;
    queue_.emplace_back(ticket, std::move(request));
    if (!thread_.joinable() && !noThread_) {
        try {
            thread_ = std::thread(&FileThread::Serve, this);
        } catch (const std::system_error&) {
            // Out of threads or memory for a stack: the job still runs, one
            // step after the other.
            noThread_ = true;
        }
    }
    // The result still goes through results_, so Collect works the same with or without a thread.
    if (noThread_) {
        RunOldest(lock);
        return ticket;
    }
    lock.unlock();
    changed_.notify_all();
    return ticket;
}

std::int64_t FileThread::Collect(int ticket)
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return doneUpTo_ >= ticket; });
    const auto done =
        std::find_if(results_.begin(), results_.end(), [&](const Result& r) { return r.ticket == ticket; });
    // The ticket has run but its result was collected before.
    if (done == results_.end())
        return -1;
    const Result result = *done;
    // Erased before a possible throw, so a failed request frees its place too.
    results_.erase(done);
    if (result.thrown)
        std::rethrow_exception(result.thrown);
    return result.value;
}

void FileThread::Serve()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return !queue_.empty() || stopping_; });
        // stopping_ ends the loop only once the queue is empty.
        if (queue_.empty())
            return;
        RunOldest(lock);
    }
}

void FileThread::RunOldest(std::unique_lock<std::mutex>& lock)
{
    // Moved out of the queue so that the request can run unlocked while Start adds others.
    auto [ticket, request] = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    std::int64_t value = -1;
    std::exception_ptr thrown;
    try {
        value = request();
    } catch (...) {
        // Handed to whoever collects the ticket, on the job's own thread.
        thrown = std::current_exception();
    }
    lock.lock();
    results_.push_back({ticket, value, thrown});
    // Requests run in ticket order, so one number covers all the earlier ones.
    doneUpTo_ = ticket;
    changed_.notify_all();
}
