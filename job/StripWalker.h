// The strip walk of the classic filter over a whole image: rows in from a
// source, strips of up to 64 new rows behind 4 carried ones through a strip
// function, finished rows out to a sink, with the rows and progress the walk
// has always had (job/StripGeometry.h).
//
// However it runs, the walk is the same as taking the strips one after the
// other: read a strip's new rows, filter it, write its finished rows, report
// its progress. To be fast on any image it runs differently: the rows of
// several strips (a chunk) are read and written at once
// on a file thread while the chunk before is filtered, and the strips of a
// chunk may be filtered on several lanes (threads) at once. The strip
// function therefore gets each strip's rows as read, untouched by any other
// strip, and must not rely on the order of strips beyond their index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "job/RowStreams.h"

struct StripWork {
    std::int64_t index = 0;               // strip number, from 0
    std::int64_t firstNewRow = 0;         // image row of strip row 4
    const std::uint8_t* strip = nullptr;  // rows 0..rows-1 as read: 4 carried, then the new ones
    int rows = 0;                         // new rows + 4
    std::uint8_t* output = nullptr;       // same row layout; rows 2..rows-3 are to be written, nothing else
    int lane = 0;                         // which lane runs it, 0..lanes-1
};

// Filters one strip. Runs on the calling thread (lane 0) or a lane's own
// thread; strips of one lane come in increasing order.
using StripFunction = std::function<void(const StripWork&)>;

// After a strip's finished rows are written: the image row of its first new row.
using ProgressFunction = std::function<void(std::int64_t firstNewRow)>;

struct WalkOptions {
    int lanes = 1;           // threads that filter strips, the caller's included
    bool fileThread = true;  // read and write while filtering
    // Rows read or written at once, at least: about this many bytes, and at
    // least one strip per lane. Narrow images need it to keep the cost per
    // strip small; wide ones read whole strips anyway.
    std::size_t chunkBytes = std::size_t{256} << 10;
};

enum class WalkEnd { Finished, ReadFailed, WriteFailed, Stopped };

// Asked between chunks whether the walk is to stop early.
using StopFunction = std::function<bool()>;

class StripWalker {
public:
    // Ready to walk an image of `rows` rows of rowBytes bytes each. Takes the
    // memory of its row buffers here, sized for this image (no more rows than
    // it has); throws std::bad_alloc when they cannot be had.
    StripWalker(std::size_t rowBytes, std::int64_t rows, const WalkOptions& options = {});
    ~StripWalker();
    StripWalker(const StripWalker&) = delete;
    StripWalker& operator=(const StripWalker&) = delete;

    // Walks the image once. On a failure, every strip before the one that
    // failed has been written and reported, as one strip at a time would.
    WalkEnd Run(RowSource& source, RowSink& sink, const StripFunction& filter, const ProgressFunction& progress,
                const StopFunction& stopping = {});

    int Lanes() const;

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};
