// The record of hidden files, and the handler that removes them.
#include "files/SignalCleanup.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace files {
namespace {

static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs lock-free atomics");

// A slot's life: Free -> Filling (by the thread that took it) -> Kept ->
// Free again, or Kept -> Removing -> Kept while the handler removes its file.
enum SlotState : int { Free, Filling, Kept, Removing };

struct Slot {
    std::atomic<int> state{Free};
    // Written only while Filling, by the one thread that holds the slot.
    int folderFd = -1;
    char name[NAME_MAX + 1] = {};
};

constexpr int SlotCount = 64;
Slot slots[SlotCount];

extern "C" void RemoveAndEnd(int signal)
{
    const int savedErrno = errno;
    RemoveRecordedFiles();
    // With the default action back, the signal raised again ends the
    // process once this handler returns (it is blocked until then).
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    sigaction(signal, &defaultAction, nullptr);
    raise(signal);
    errno = savedErrno;
}

}  // namespace

SignalCleanupRecord::SignalCleanupRecord(int folderFd, const std::string& name)
{
    if (name.size() > NAME_MAX)
        return;
    for (int k = 0; k < SlotCount; ++k) {
        int expected = Free;
        if (!slots[k].state.compare_exchange_strong(expected, Filling, std::memory_order_acquire))
            continue;
        slots[k].folderFd = folderFd;
        std::memcpy(slots[k].name, name.c_str(), name.size() + 1);
        slots[k].state.store(Kept, std::memory_order_release);
        slot_ = k;
        return;
    }
}

SignalCleanupRecord::SignalCleanupRecord(SignalCleanupRecord&& other) noexcept : slot_(std::exchange(other.slot_, -1))
{
}

SignalCleanupRecord& SignalCleanupRecord::operator=(SignalCleanupRecord&& other) noexcept
{
    if (this != &other) {
        Release();
        slot_ = std::exchange(other.slot_, -1);
    }
    return *this;
}

void SignalCleanupRecord::Release()
{
    if (slot_ < 0)
        return;
    Slot& slot = slots[std::exchange(slot_, -1)];
    // A handler removing the file on another thread gives the slot back
    // to Kept when it is done (if the process lives on at all).
    int expected = Kept;
    while (!slot.state.compare_exchange_weak(expected, Free, std::memory_order_acq_rel))
        expected = Kept;
}

void RemoveRecordedFiles()
{
    for (Slot& slot : slots) {
        int expected = Kept;
        if (!slot.state.compare_exchange_strong(expected, Removing, std::memory_order_acquire))
            continue;
        unlinkat(slot.folderFd, slot.name, 0);
        slot.state.store(Kept, std::memory_order_release);
    }
}

void RemoveUnfinishedFilesOnSignals()
{
    for (const int signal : {SIGINT, SIGTERM}) {
        struct sigaction current {};
        if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN)
            continue;
        struct sigaction action {};
        action.sa_handler = RemoveAndEnd;
        sigemptyset(&action.sa_mask);
        sigaddset(&action.sa_mask, SIGINT);
        sigaddset(&action.sa_mask, SIGTERM);
        sigaction(signal, &action, nullptr);
    }
}

}  // namespace files
