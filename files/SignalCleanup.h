// A process-wide record of the hidden files that unfinished outputs have, so
// that a process ended by SIGINT or SIGTERM removes them on its way out.
// Signals are the process's, not a job's: the record is the one piece of
// state shared by every job on every thread. It is a fixed set of slots
// taken and given back with atomic operations, never a lock, so that the
// signal handler can read it at any moment.
#pragma once

#include <string>

namespace files {

// While it lives, the file name in the folder open as folderFd is removed
// if SIGINT or SIGTERM ends the process (once the handler is installed).
// The folder descriptor must stay open as long. Records beyond the record's
// slots (64 at once) are not kept: those files are left as a kill leaves them.
class SignalCleanupRecord {
public:
    SignalCleanupRecord() = default;
    SignalCleanupRecord(int folderFd, const std::string& name);
    ~SignalCleanupRecord() { Release(); }
    SignalCleanupRecord(SignalCleanupRecord&& other) noexcept;
    SignalCleanupRecord& operator=(SignalCleanupRecord&& other) noexcept;
    SignalCleanupRecord(const SignalCleanupRecord&) = delete;
    SignalCleanupRecord& operator=(const SignalCleanupRecord&) = delete;

    bool IsKept() const { return slot_ >= 0; }
    // Forgets the name: the file is gone or has its final name.
    void Release();

private:
    int slot_ = -1;
};

// Removes every recorded file now. Async-signal-safe.
void RemoveRecordedFiles();

// Installs for SIGINT and SIGTERM a handler that removes the recorded files
// and then ends the process as the signal would have, so its exit status
// still tells the signal. A signal that the process was started ignoring
// (a job in the background of a script, nohup) stays ignored.
void RemoveUnfinishedFilesOnSignals();

}  // namespace files
