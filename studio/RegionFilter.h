// Filters any rectangle of a decoded picture exactly as the image job
// filters the whole picture, so that a preview of a few tiles shows the
// bytes that saving writes.
//
// Classic: the job walks strips of 64 new rows behind 4 carried ones; the
// strips that hold the rectangle's rows go through ClassicFilter::
// FilterStripOf, which knows from a strip's number what strips carry to the
// next. Columns: a crop with a margin of ColumnMargin columns each side
// (the filter's reach along a row is a few columns), or up to the picture's
// own edge where that is nearer, since the filter has rules of its own there.
// With "Turbo", columns 1 and W - 2 also take a value that the pass left in
// its working memory at a place the picture's width decides, anywhere in
// the strip: a rectangle that holds either is filtered across whole rows.
//
// Measured: MeasuredFilter gives the same bytes in runs of any height from
// ContextRows rows around them, edges repeated; the crop's margin is that
// reach too, or the picture's edge.
//
// Rows are stored rows (Picture), as the job walks them. One object per
// thread; it keeps its filters and buffers between runs.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "studio/FilterChoice.h"
#include "studio/Picture.h"

class ClassicFilter;

struct RegionRect {
    std::int32_t x = 0;
    std::int64_t y = 0;  // stored row
    std::int32_t width = 0;
    std::int64_t height = 0;

    bool Empty() const { return width <= 0 || height <= 0; }
    bool operator==(const RegionRect&) const = default;
};

class RegionFilter {
public:
    // Classic columns filtered beyond the rectangle where they are not the
    // picture's edge.
    static constexpr int ClassicMargin = 8;
    // Rows the measured filter produces per call: each call also low-passes
    // the ContextRows around them, which fewer, longer calls share.
    static constexpr int MeasuredBandRows = 256;

    // Rows of the picture's layout, the rectangle's width each, `stride`
    // bytes from one row's start to the next's.
    using BandFunction =
        std::function<void(std::int64_t firstRow, int rows, const std::uint8_t* data, std::size_t stride)>;
    using StopFunction = std::function<bool()>;

    // The classic filter takes 8-bit pictures only (std::invalid_argument).
    RegionFilter(const Picture& picture, const FilterChoice& choice);
    ~RegionFilter();
    RegionFilter(const RegionFilter&) = delete;
    RegionFilter& operator=(const RegionFilter&) = delete;

    // Filters rect, which lies in the picture, whose rows must all be ready;
    // hands the result over in bands of whole rows, from the lowest stored
    // row up, where the filter left them. Asks stop between bands: false
    // when it said to stop.
    bool Run(const RegionRect& rect, const BandFunction& band, const StopFunction& stop = {});

    // The whole rectangle at once.
    std::vector<std::uint8_t> Filter(const RegionRect& rect);

    // Columns filtered on each side of a rectangle, where the picture has them.
    int ColumnMargin() const { return margin_; }

private:
    bool RunClassic(const RegionRect& rect, const BandFunction& band, const StopFunction& stop);
    template <typename Sample>
    bool RunMeasured(const RegionRect& rect, const BandFunction& band, const StopFunction& stop);
    ClassicFilter& ClassicFor(std::int32_t width);
    MeasuredFilter& MeasuredFor(std::int32_t width);
    // Whether rect needs the whole width of its strips ("Turbo" at column 1 or W - 2).
    bool NeedsWholeRows(const RegionRect& rect) const;
    // The columns filtered for rect: its own and the margin, within the picture.
    std::int32_t CropLeft(const RegionRect& rect) const;
    std::int32_t CropRight(const RegionRect& rect) const;

    const Picture& picture_;
    FilterChoice choice_;
    int margin_ = 0;
    bool copies_ = false;  // measured, without a screen: the picture as it is
    // Filters by crop width: a picture's inner tiles share one.
    std::map<std::int32_t, std::unique_ptr<ClassicFilter>> classic_;
    std::map<std::int32_t, std::unique_ptr<MeasuredFilter>> measured_;
    std::vector<std::uint8_t> strip_, output_, band_;
};
