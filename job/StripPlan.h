// How a walk cuts an image into strips: the rows each strip sees, and the
// rows it produces. The classic filter's walk (64 new rows behind 4 carried
// ones, job/StripGeometry.h) and the measured descreen's (a run of rows with
// the rows of context the filter asks for) are two plans of one walker.
#pragma once

#include <cstdint>

struct StripSpan {
    std::int64_t firstRow = 0;     // image row of the strip's row 0; rows outside the image read as zero
    int rows = 0;                  // rows the filter sees
    std::int64_t firstOut = 0;     // image row of the first row the strip produces
    int outRows = 0;               // rows produced, at strip rows firstOut - firstRow on
    int asReadFrom = 0;            // strip rows from here to the last produced go out as read (none: 0)
    std::int64_t progressRow = 0;  // what the progress bar shows once the strip is written

    std::int64_t EndRow() const { return firstRow + rows; }
    std::int64_t EndOut() const { return firstOut + outRows; }
};

class StripPlan {
public:
    virtual ~StripPlan() = default;
    virtual std::int64_t Count() const = 0;
    virtual StripSpan At(std::int64_t k) const = 0;
    // The most rows any strip sees, and the rows a strip of the common height would cover.
    virtual int MaxStripRows() const = 0;
    virtual int TypicalNewRows() const = 0;
};

// The classic filter's walk over an image of `rows` rows.
class ClassicStripPlan : public StripPlan {
public:
    explicit ClassicStripPlan(std::int64_t rows) : rows_(rows) {}
    std::int64_t Count() const override;
    StripSpan At(std::int64_t k) const override;
    int MaxStripRows() const override;
    int TypicalNewRows() const override;

private:
    std::int64_t rows_;
};

// Runs of `newRows` rows, each seen with up to `context` rows above and
// below it where the image has them (the filter stands in for the rest).
class ContextStripPlan : public StripPlan {
public:
    ContextStripPlan(std::int64_t rows, int newRows, int context) : rows_(rows), newRows_(newRows), context_(context) {}
    std::int64_t Count() const override;
    StripSpan At(std::int64_t k) const override;
    int MaxStripRows() const override { return newRows_ + 2 * context_; }
    int TypicalNewRows() const override { return newRows_; }

private:
    std::int64_t rows_;
    int newRows_;
    int context_;
};
