// Buffered writes to the caller's file descriptor, for the PNG and JPEG
// encoders.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace formats {

class OutputBuffer {
public:
    explicit OutputBuffer(int fd) : fd_(fd) { buffer_.reserve(Capacity); }

    // False once any write has failed.
    bool Write(const void* data, std::size_t size);
    bool Flush();
    bool Failed() const { return failed_; }

    // Room for an encoder that fills a buffer itself: Space() bytes at Data().
    std::uint8_t* Data() { return space_.data(); }
    std::size_t Space() const { return space_.size(); }

    static constexpr std::size_t Capacity = 256 * 1024;

private:
    int fd_;
    std::vector<std::uint8_t> buffer_;
    std::vector<std::uint8_t> space_ = std::vector<std::uint8_t>(Capacity);
    bool failed_ = false;
};

// Whether count samples of 16 bits are to be turned into 8 bits, and the
// conversion: the nearest 8-bit value, v * 255 / 65535 rounded.
void SamplesTo8Bit(const std::uint8_t* from, std::size_t count, std::uint8_t* to);

}  // namespace formats
