// Rows from memory and into memory, for walks without files: a source that
// may run dry after a given row and a sink that may refuse rows past one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "job/RowStreams.h"

class MemorySource : public RowSource {
public:
    // rowsAvailable: rows delivered before the source runs dry. A row's
    // aside bytes are its number, low byte first.
    MemorySource(const std::vector<std::uint8_t>& image, std::size_t rowBytes,
                 std::int64_t rowsAvailable = std::numeric_limits<std::int64_t>::max(), std::size_t asideBytes = 0)
        : image_(image), rowBytes_(rowBytes), available_(rowsAvailable), asideBytes_(asideBytes)
    {
    }

    std::int64_t ReadRows(std::uint8_t* rows, std::uint8_t* aside, std::int64_t count) override;

private:
    const std::vector<std::uint8_t>& image_;
    std::size_t rowBytes_;
    std::int64_t available_;
    std::size_t asideBytes_;
    std::int64_t next_ = 0;
};

// Keeps what it is given, in order.
class MemorySink : public RowSink {
public:
    MemorySink(std::size_t rowBytes, std::int64_t rowsAccepted = std::numeric_limits<std::int64_t>::max(),
               std::size_t asideBytes = 0)
        : rowBytes_(rowBytes), accepted_(rowsAccepted), asideBytes_(asideBytes)
    {
    }

    std::int64_t WriteRows(const std::uint8_t* rows, const std::uint8_t* aside, std::int64_t count) override;

    std::vector<std::uint8_t> written;
    std::vector<std::uint8_t> asides;
    std::int64_t rowsWritten = 0;

private:
    std::size_t rowBytes_;
    std::int64_t accepted_;
    std::size_t asideBytes_;
};
