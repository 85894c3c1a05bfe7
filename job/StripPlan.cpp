// The two strip plans.
#include "job/StripPlan.h"

#include <algorithm>

#include "job/StripGeometry.h"

// Both plans turn a strip number into the image rows to read and the rows to put out, so that
// output ranges follow on without gaps. The classic plan translates StripAt's strip-relative rows
// into image rows; the context plan widens each output range by context_ rows, clipped to the
// image.
std::int64_t ClassicStripPlan::Count() const
{
    return StripCount(rows_);
}

StripSpan ClassicStripPlan::At(std::int64_t k) const
{
    const Strip strip = StripAt(k * StripNewRows, rows_);
    StripSpan span;
    // Negative for strip 0: its four carried rows lie ahead of the image.
    span.firstRow = strip.firstNewRow - CarriedRows;
    span.rows = strip.rows();
    span.firstOut = span.firstRow + strip.firstWritten;
    span.outRows = strip.rowsWritten();
    // The image's last two rows have no context after them: they go out as read.
    span.asReadFrom = strip.endsWithImage ? strip.newRows + 2 : 0;
    span.progressRow = strip.firstNewRow;
    return span;
}

int ClassicStripPlan::MaxStripRows() const
{
    return BlockRows;
}

int ClassicStripPlan::TypicalNewRows() const
{
    return StripNewRows;
}

std::int64_t ContextStripPlan::Count() const
{
    return rows_ <= 0 ? 0 : (rows_ + newRows_ - 1) / newRows_;
}

StripSpan ContextStripPlan::At(std::int64_t k) const
{
    StripSpan span;
    span.firstOut = k * newRows_;
    span.outRows = static_cast<int>(std::min<std::int64_t>(newRows_, rows_ - span.firstOut));
    span.firstRow = std::max<std::int64_t>(0, span.firstOut - context_);
    // With 100 rows, newRows_ 40 and context_ 8, strip 2 puts out rows 80 to 99 and reads 72 to
    // 99.
    span.rows = static_cast<int>(std::min(rows_, span.EndOut() + context_) - span.firstRow);
    span.progressRow = span.firstOut;
    return span;
}
