// Where a strip walk's rows come from and where its finished rows go: a file,
// memory in a test, or anything else that delivers rows in order.
#pragma once

#include <cstdint>

// Rows are back to back in the caller's buffer, each the walk's row size;
// a row's aside bytes (those the filter passes by) likewise in their own
// buffer, null when the walk has none.
class RowSource {
public:
    virtual ~RowSource() = default;

    // Reads the next count rows. Returns the rows delivered in full: count,
    // or fewer when the rest could not be had, which fails the walk once
    // the strips those rows complete are done.
    virtual std::int64_t ReadRows(std::uint8_t* rows, std::uint8_t* aside, std::int64_t count) = 0;
};

class RowSink {
public:
    virtual ~RowSink() = default;

    // Appends count rows. Returns the rows written in full: count, or fewer
    // when the rest could not be written, which fails the walk once the
    // strips those rows complete are reported.
    virtual std::int64_t WriteRows(const std::uint8_t* rows, const std::uint8_t* aside, std::int64_t count) = 0;
};
