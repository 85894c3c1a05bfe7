// A second thread for a job's file work: it reads the next rows and writes
// the last finished ones while the job filters in between. Requests run one
// at a time in the order they were made; the job collects each result before
// it reports anything that follows from it, so from outside the job runs as
// if every read and write happened in its turn.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

class FileThread {
public:
    // The work of one request and its result.
    using Request = std::function<std::int64_t()>;

    // enabled false: every request runs at once in the caller, as it also
    // does when no thread can be started.
    explicit FileThread(bool enabled = true) : noThread_(!enabled)
    {
        // Room for every result the thread will hold: it keeps no memory of
        // its own to ask for, so running out of it cannot stop it midway.
        results_.reserve(MaxUncollected);
    }
    FileThread(const FileThread&) = delete;
    FileThread& operator=(const FileThread&) = delete;
    // Waits for every request made, then stops the thread.
    ~FileThread();

    // Requests started and not yet collected, at most.
    static constexpr std::size_t MaxUncollected = 16;

    // Starts a request; returns its ticket. Whatever it touches must not be
    // touched by anyone else until its result is collected.
    int Start(Request request);

    // Waits for the request with this ticket and returns its result, or
    // throws what the request threw. Each ticket is collected once: its
    // result is dropped then.
    std::int64_t Collect(int ticket);

private:
    void Serve();
    // Runs the oldest request, unlocking while it works.
    void RunOldest(std::unique_lock<std::mutex>& lock);

    std::thread thread_;
    bool noThread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::pair<int, Request>> queue_;
    int nextTicket_ = 0;
    int doneUpTo_ = -1;  // every request up to this ticket has run
    struct Result {
        int ticket;
        std::int64_t value;
        std::exception_ptr thrown;
    };
    // The requests run but not yet collected: a few at most.
    std::vector<Result> results_;
    bool stopping_ = false;
};
