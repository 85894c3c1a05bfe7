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
#include <utility>
#include <vector>

#include "bmp/BmpReader.h"
#include "bmp/BmpWriter.h"

class StripIo {
public:
    // Reads come from reader, writes go to writer; both stay the job's.
    StripIo(BmpReader& reader, BmpWriter& writer) : reader_(reader), writer_(writer) {}
    StripIo(const StripIo&) = delete;
    StripIo& operator=(const StripIo&) = delete;
    // Waits for every request made, then stops the thread.
    ~StripIo();

    // reader.ReadRows(rows, count) and writer.WriteRows(rows, count), started
    // in the background. The rows must not be touched until the request's result is
    // collected. Each returns the request's ticket. When no thread can be
    // started the request runs at once, before this returns.
    int StartRead(std::uint8_t* rows, int count);
    int StartWrite(const std::uint8_t* rows, int count);

    // Waits for the request with this ticket and returns its result. Each
    // ticket is collected once: its result is dropped then.
    BmpError Collect(int ticket);

private:
    struct Request {
        int ticket;
        bool write;
        std::uint8_t* rows;
        int count;
    };

    int Start(Request request);
    void Serve();
    // Runs the oldest request, unlocking while it works.
    void RunOldest(std::unique_lock<std::mutex>& lock);

    BmpReader& reader_;
    BmpWriter& writer_;
    std::thread thread_;
    bool noThread_ = false;  // the thread could not be started: requests run in the caller
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Request> queue_;
    int nextTicket_ = 0;
    int doneUpTo_ = -1;  // every request up to this ticket has run
    // (ticket, result) of the requests run but not yet collected: a few at
    // most, however many strips the job walks.
    std::vector<std::pair<int, BmpError>> results_;
    bool stopping_ = false;
};
