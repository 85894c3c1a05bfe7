// Reading an uncompressed BMP file a few rows at a time, so that a job never
// holds more than one strip of an image in memory. Each reader owns its file:
// any number of them may be open at once, each used by one thread at a time.
//
// Rows come in the file's stored order (the first stored row is the
// picture's bottom row in a bottom-up file), back to back in the caller's
// buffer without the file's padding to 4 bytes. An operation that fails
// reports one line and closes the file.
#pragma once

#include <cstdint>
#include <string>

#include "bmp/BmpError.h"
#include "files/UniqueFd.h"

class BmpReader {
public:
    explicit BmpReader(BmpReporter reporter = ReportOnStderr);
    BmpReader(const BmpReader&) = delete;
    BmpReader& operator=(const BmpReader&) = delete;

    void SetReporter(BmpReporter reporter) { reporter_ = std::move(reporter); }

    // Opens a regular file, checks its headers field by field in file order
    // (uncompressed, 8 or 24 bits per pixel, an info header of at least 40
    // bytes) and positions it at the first pixel row. An open file is closed
    // first.
    BmpError Open(const std::string& path);

    bool IsOpen() const { return fd_.IsOpen(); }
    // As stored, 0 while nothing is open. The height is negative for a
    // top-down file.
    std::int32_t Width() const { return width_; }
    std::int32_t Height() const { return height_; }
    std::int32_t BitCount() const { return bitCount_; }

    // Whether the file holds every byte of rows rows from its pixel data on
    // (the padding of the very last row may be missing).
    bool HoldsRows(std::int64_t rows) const;

    // Whether path names the open file itself, through whatever name or link.
    bool IsSameFile(const std::string& path) const;

    // Reads the next count rows into buffer; nothing for count <= 0. A row
    // that the file cannot deliver in full is a failure; a missing padding
    // after the last row is not. rowsRead, when given, receives the rows
    // delivered in full, also on a failure.
    BmpError ReadRows(std::uint8_t* buffer, int count, int* rowsRead = nullptr);

    // Moves past the next count rows without reading them; nothing for
    // count <= 0. Rows past the file's end are found missing by the read
    // that asks for them.
    BmpError SkipRows(std::int64_t count);

    void Close();

    // The errno of the last failure that the system reported.
    int SystemError() const { return systemError_; }

private:
    BmpError FailOpen(BmpError error);

    BmpReporter reporter_;
    files::UniqueFd fd_;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::int32_t bitCount_ = 0;
    std::int64_t rowBytes_ = 0;
    std::int64_t pad_ = 0;
    std::uint64_t dataStart_ = 0;  // where the first pixel row begins
    int systemError_ = 0;
};
