// A file descriptor that closes itself.
#pragma once

#include <unistd.h>
#include <utility>

namespace files {

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { Close(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept
    {
        if (this != &other) {
            Close();
            fd_ = other.Release();
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int Get() const { return fd_; }
    bool IsOpen() const { return fd_ >= 0; }
    int Release() { return std::exchange(fd_, -1); }

    // Closes now and returns what close() said: a file system may report a
    // write error only here.
    int Close() { return fd_ >= 0 ? close(std::exchange(fd_, -1)) : 0; }

private:
    int fd_ = -1;
};

}  // namespace files
