// Writes a strip's finished rows to the output file on a second thread while
// the job reads and filters the next strip. The job still sees each write's
// result before it reports that strip's progress, so from outside the job
// runs as if every write had happened in its turn.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

class StripWriter {
public:
    StripWriter() = default;
    StripWriter(const StripWriter&) = delete;
    StripWriter& operator=(const StripWriter&) = delete;
    // Waits for a write in flight, then stops the thread.
    ~StripWriter();

    // Starts BmpWriteRows(rows, count). The rows must stay as they are until
    // Collect has returned; a write started earlier must have been collected.
    void Start(const std::uint8_t* rows, int count);

    // Waits for the write in flight and returns its result; 0 when none was started.
    int Collect();

private:
    void Serve();

    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    const std::uint8_t* rows_ = nullptr;
    int count_ = 0;
    bool inFlight_ = false;
    bool stopping_ = false;
    int result_ = 0;
};
