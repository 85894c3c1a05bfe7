// Lanes that share out a run of items: the calling thread is lane 0, and
// each further lane has a thread of its own, kept for the owner's life.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class LaneThreads {
public:
    using Work = std::function<void(int lane, std::int64_t item)>;

    // Up to `lanes` lanes; fewer when threads cannot be started.
    explicit LaneThreads(int lanes);
    ~LaneThreads();
    LaneThreads(const LaneThreads&) = delete;
    LaneThreads& operator=(const LaneThreads&) = delete;

    int Lanes() const { return static_cast<int>(threads_.size()) + 1; }

    // Runs work(lane, item) once for every item in [0, count) and returns
    // when all are done. Each lane takes the next item not yet taken, so the
    // items of one lane come in increasing order. When work throws, the
    // items not yet taken are left alone and, once every lane has stopped,
    // the first exception is thrown on to the caller.
    void Run(std::int64_t count, const Work& work);

private:
    void Serve(int lane);
    void TakeItems(int lane);

    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::uint64_t generation_ = 0;  // one more for every Run
    int busy_ = 0;                  // lane threads still working on this run
    bool stopping_ = false;
    const Work* work_ = nullptr;
    std::int64_t count_ = 0;
    std::atomic<std::int64_t> next_{0};
    std::exception_ptr thrown_;  // the first exception of this run
};
