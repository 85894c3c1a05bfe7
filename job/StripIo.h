// A second thread for the job's file work: it reads the next strip's rows and
// writes the last strip's finished rows while the job filters the strip in
// between. Requests run one at a time in the order they were made; the job
// collects each result before it reports anything that follows from it, so
// from outside the job runs as if every read and write happened in its turn.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

class StripIo {
public:
    StripIo() = default;
    StripIo(const StripIo&) = delete;
    StripIo& operator=(const StripIo&) = delete;
    // Waits for every request made, then stops the thread.
    ~StripIo();

    // BmpReadRows(rows, count) and BmpWriteRows(rows, count), started in the
    // background. The rows must not be touched until the request's result is
    // collected. Each returns the request's ticket.
    int StartRead(std::uint8_t* rows, int count);
    int StartWrite(const std::uint8_t* rows, int count);

    // Waits for the request with this ticket and returns its result.
    int Collect(int ticket);

private:
    struct Request {
        int ticket;
        bool write;
        std::uint8_t* rows;
        int count;
    };

    int Start(Request request);
    void Serve();

    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Request> queue_;
    int nextTicket_ = 0;
    int doneUpTo_ = -1;  // every request up to this ticket has run
    std::vector<int> results_;  // by ticket
    bool stopping_ = false;
};
