// The strip walk over a whole image: rows in from a source, strips of the
// walk's plan (job/StripPlan.h) through a strip function, finished rows out
// to a sink, with the rows and progress the plan gives.
//
// However it runs, the walk is the same as taking the strips one after the
// other: read a strip's new rows, filter it, write its finished rows, report
// its progress. To be fast on any image it runs differently: the rows of
// several strips (a chunk) are read at once on one file thread and written
// at once on another while the chunk between them is filtered, and the strips of a chunk may be
// filtered on several lanes (threads) at once. The strip function therefore
// gets each strip's rows as read, which nothing writes to, and must not rely
// on the order of strips beyond their index.
//
// Beside the rows the filter sees, each row may carry bytes that the filter
// does not touch (alpha, say): they travel from source to sink with their row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "job/RowStreams.h"
#include "job/StripPlan.h"

struct StripWork {
    std::int64_t index = 0;               // strip number, from 0
    StripSpan span;                       // its rows
    const std::uint8_t* strip = nullptr;  // rows 0..span.rows-1 as read; outside the image, zero
    std::uint8_t* output = nullptr;       // the same row layout: the rows it produces go at the same place
    int lane = 0;                         // which lane runs it, 0..lanes-1
    // A walk by columns hands each strip over once per part, to filter
    // that part of its columns; otherwise a strip is one part.
    int part = 0, parts = 1;
};

// Filters one strip: writes its produced rows, span.firstOut - span.firstRow
// on, to output, and nothing else (in a walk by columns, only the part's
// columns of them). Runs on the calling thread (lane 0) or a lane's own
// thread; strips of one lane come in increasing order, and so do those of a
// part, one at a time.
using StripFunction = std::function<void(const StripWork&)>;

// After a strip's rows are written: its span's progress row.
using ProgressFunction = std::function<void(std::int64_t progressRow)>;

// Asked between chunks whether the walk is to stop early.
using StopFunction = std::function<bool()>;

struct WalkOptions {
    int lanes = 1;           // threads that filter strips, the caller's included
    bool fileThread = true;  // read and write (each on a thread of its own) while filtering
    // Rows read or written at once, at least: about this many bytes, and at
    // least one strip per lane. Narrow images need it to keep the cost per
    // strip small; wide ones read whole strips anyway.
    std::size_t chunkBytes = std::size_t{256} << 10;
    std::size_t asideBytes = 0;  // bytes per row that pass the filter by
    // Each strip filtered in parts side by side, one per lane, each part
    // going down the image strip after strip (a filter that carries what it
    // worked out from one strip to the next); a chunk then needs no more
    // than one strip.
    bool byColumns = false;
};

enum class WalkEnd { Finished, ReadFailed, WriteFailed, Stopped };

class StripWalker {
public:
    // Ready to walk an image of the plan's strips, rows of rowBytes bytes.
    // Takes the memory of its row buffers here, sized for this image (no
    // more rows than it has); throws std::bad_alloc when they cannot be had.
    // The plan must outlive the walker.
    StripWalker(const StripPlan& plan, std::size_t rowBytes, std::int64_t rows, const WalkOptions& options = {});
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
