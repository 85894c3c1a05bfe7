// Exact filtering of a rectangle: the strips or runs of rows that cover it,
// over a crop of its columns with the filter's margin.
#include "studio/RegionFilter.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "filter/ClassicFilter.h"
#include "job/StripGeometry.h"

namespace {

// Filters of other widths are dropped beyond this many (edge tiles differ).
constexpr std::size_t KeptFilters = 4;

// Called just before a filter is added, so a map never holds more than KeptFilters. It empties the
// whole map, so any reference to a filter in it ends here.
template <typename Map>
void Forget(Map& filters)
{
    if (filters.size() >= KeptFilters)
        filters.clear();
}

}  // namespace

RegionFilter::RegionFilter(const Picture& picture, const FilterChoice& choice) : picture_(picture), choice_(choice)
{
    const PictureShape& shape = picture.Shape();
    if (choice.mode == FilterMode::Classic) {
        // Thrown on construction, so a 16-bit picture never reaches RunClassic, which handles
        // samples as single bytes.
        if (shape.bytesPerSample != 1)
            throw std::invalid_argument("the classic filter takes 8-bit pictures only");
        margin_ = ClassicMargin;
        return;
    }
    // The picture keeps its rows as stored, and the filter gets them so.
    choice_.measured.rowsBottomUp = shape.bottomUp;
    // A filter one column wide tells the reach without taking memory for a row.
    MeasuredFilter probe(1, shape.channels, choice_.measured, 1);
    copies_ = probe.Copies();
    // The reach is asked for in rows, but CropLeft and CropRight use it as the margin in columns
    // too.
    margin_ = probe.ContextRows();
}

RegionFilter::~RegionFilter() = default;

bool RegionFilter::NeedsWholeRows(const RegionRect& rect) const
{
    if (choice_.mode != FilterMode::Classic || !choice_.classic.turbo)
        return false;
    const std::int64_t end = std::int64_t{rect.x} + rect.width;
    const auto holds = [&](std::int64_t column) { return rect.x <= column && column < end; };
    // In a picture 1000 wide these are columns 1 and 998: a rectangle over columns 0 to 9 needs
    // whole rows, one over 500 to 599 does not. With whole rows the crop starts at 0 and has the
    // picture's width, so the filter sees both edges where they really are.
    return holds(1) || holds(std::int64_t{picture_.Shape().width} - 2);
}

std::int32_t RegionFilter::CropLeft(const RegionRect& rect) const
{
    // With a margin of 8, a rectangle from column 100 is cropped from 92, and one from column 5
    // starts at the picture's edge.
    return NeedsWholeRows(rect) ? 0 : std::max(0, rect.x - margin_);
}

std::int32_t RegionFilter::CropRight(const RegionRect& rect) const
{
    const std::int32_t width = picture_.Shape().width;
    if (NeedsWholeRows(rect))
        return width;
    // Added up in 64 bits, so a rectangle near the largest 32-bit column cannot overflow before it
    // is cut to the width.
    return static_cast<std::int32_t>(std::min<std::int64_t>(width, std::int64_t{rect.x} + rect.width + margin_));
}

ClassicFilter& RegionFilter::ClassicFor(std::int32_t width)
{
    // A filter is built for one width, so the crop's width is the key, and rectangles with equal
    // crops share it. The reference holds until a later call with a new width empties the map.
    auto found = classic_.find(width);
    if (found == classic_.end()) {
        Forget(classic_);
        found = classic_.emplace(width, std::make_unique<ClassicFilter>(choice_.classic, width, BlockRows)).first;
    }
    return *found->second;
}

MeasuredFilter& RegionFilter::MeasuredFor(std::int32_t width)
{
    auto found = measured_.find(width);
    if (found == measured_.end()) {
        Forget(measured_);
        found = measured_
                    .emplace(width, std::make_unique<MeasuredFilter>(width, picture_.Shape().channels, choice_.measured,
                                                                     MeasuredBandRows))
                    .first;
    }
    return *found->second;
}

bool RegionFilter::Run(const RegionRect& rect, const BandFunction& band, const StopFunction& stop)
{
    const PictureShape& shape = picture_.Shape();
    // All rows must be ready, even for a rectangle that needs only a few. The test comes before
    // the one for an empty rectangle, so that too must lie within the picture.
    if (rect.x < 0 || rect.y < 0 || std::int64_t{rect.x} + rect.width > shape.width ||
        rect.y + rect.height > shape.height || picture_.RowsReady() < shape.height)
        throw std::invalid_argument("RegionFilter: a rectangle outside the picture, or rows not ready");
    if (rect.Empty())
        return true;
    // Both ways hand over the bands from top to bottom and return false only when stop asks for
    // it; bands handed over by then have already reached the caller.
    if (choice_.mode == FilterMode::Classic)
        return RunClassic(rect, band, stop);
    if (shape.bytesPerSample == 2)
        return RunMeasured<std::uint16_t>(rect, band, stop);
    return RunMeasured<std::uint8_t>(rect, band, stop);
}

std::vector<std::uint8_t> RegionFilter::Filter(const RegionRect& rect)
{
    const std::size_t rowBytes = static_cast<std::size_t>(rect.width) * picture_.Shape().PixelBytes();
    // A negative height would turn into a huge size here, before Run gets to check the rectangle.
    std::vector<std::uint8_t> out(rowBytes * static_cast<std::size_t>(std::max<std::int64_t>(rect.height, 0)));
    // Bands name rows of the picture, so rect.y is taken off to find the place in out. Their rows
    // can lie further apart than rowBytes, as a band may point into a wider crop, while out has no
    // gaps.
    Run(rect, [&](std::int64_t firstRow, int rows, const std::uint8_t* data, std::size_t stride) {
        for (int i = 0; i < rows; ++i)
            std::memcpy(out.data() + static_cast<std::size_t>(firstRow - rect.y + i) * rowBytes, data + i * stride,
                        rowBytes);
    });
    return out;
}

bool RegionFilter::RunClassic(const RegionRect& rect, const BandFunction& band, const StopFunction& stop)
{
    const PictureShape& shape = picture_.Shape();
    const std::int64_t rows = shape.height;
    const std::int32_t left = CropLeft(rect);
    const std::int32_t width = CropRight(rect) - left;
    // Three bytes for each pixel, for grey pictures too: their value is written to all three
    // channels below.
    const std::size_t cropBytes = 3 * static_cast<std::size_t>(width);
    const bool grey = shape.channels == 1;
    ClassicFilter& filter = ClassicFor(width);
    // These buffers are members used again by each run, so one object can work on only one
    // rectangle at a time.
    strip_.resize(cropBytes * BlockRows);
    output_.resize(cropBytes * BlockRows);
    if (grey)
        band_.resize(static_cast<std::size_t>(rect.width) * BlockRows);

    // Strip k writes rows 64k - 2 .. 64k + 61 (strip 0 from row 0; the
    // last strip to the picture's end).
    const std::int64_t lastStrip = StripCount(rows) - 1;
    // By the ranges above, rows 100 to 149 need strips (100 + 2) / 64 = 1 to (149 + 2) / 64 = 2.
    // The last strip may write more rows than the others, so a row near the end can divide to a
    // number past it and is brought back.
    const std::int64_t firstK = std::min((rect.y + StripMargin) / StripNewRows, lastStrip);
    const std::int64_t lastK = std::min((rect.y + rect.height - 1 + StripMargin) / StripNewRows, lastStrip);
    for (std::int64_t k = firstK; k <= lastK; ++k) {
        if (stop && stop())
            return false;
        const Strip strip = StripAt(k * StripNewRows, rows);
        // For strips at the start of the picture this can be negative, and the loop fills those
        // rows with zeros.
        const std::int64_t top = strip.firstNewRow - CarriedRows;  // image row of strip row 0
        for (int i = 0; i < strip.rows(); ++i) {
            std::uint8_t* to = strip_.data() + i * cropBytes;
            const std::int64_t y = top + i;
            // Rows ahead of and past the picture read as zero, as in the job.
            if (y < 0 || y >= rows) {
                std::memset(to, 0, cropBytes);
                continue;
            }
            const std::uint8_t* from = picture_.Row(y) + static_cast<std::size_t>(left) * shape.PixelBytes();
            if (!grey) {
                std::memcpy(to, from, cropBytes);
                continue;
            }
            for (std::int32_t x = 0; x < width; ++x)
                to[3 * x] = to[3 * x + 1] = to[3 * x + 2] = from[x];
        }
        // A rectangle can begin at any strip, so the strip's number is passed along with its rows.
        filter.FilterStripOf(k, strip_.data(), strip.rows(), output_.data());
        // The picture's last two rows have no context after them: they go out as read.
        if (strip.endsWithImage)
            std::memcpy(output_.data() + (strip.newRows + 2) * cropBytes,
                        strip_.data() + (strip.newRows + 2) * cropBytes, 2 * cropBytes);

        // The strip's written rows are cut to the rectangle: strip 1 writes rows 62 to 125, so for
        // a rectangle from row 100 the first 38 are skipped. Both ends are inclusive, hence the +
        // 1 in count.
        const std::int64_t from = std::max(top + strip.firstWritten, rect.y);
        const std::int64_t to = std::min(top + strip.lastWritten, rect.y + rect.height - 1);
        // Steps over the margin columns to the left of the rectangle, which were there only for
        // the filter to read.
        const std::uint8_t* filtered = output_.data() + (from - top) * cropBytes + 3 * (rect.x - left);
        const int count = static_cast<int>(to - from + 1);
        if (!grey) {
            band(from, count, filtered, cropBytes);
            continue;
        }
        // Equal channels stay equal: any one gives the grey back.
        for (int i = 0; i < count; ++i)
            for (std::int32_t x = 0; x < rect.width; ++x)
                band_[i * static_cast<std::size_t>(rect.width) + x] = filtered[i * cropBytes + 3 * x];
        band(from, count, band_.data(), static_cast<std::size_t>(rect.width));
    }
    return true;
}

template <typename Sample>
bool RegionFilter::RunMeasured(const RegionRect& rect, const BandFunction& band, const StopFunction& stop)
{
    const PictureShape& shape = picture_.Shape();
    const std::size_t pixelBytes = shape.PixelBytes();
    const std::int64_t end = rect.y + rect.height;
    // Cropping and the filter are skipped, and the bands point straight into the picture, with its
    // full row length as stride.
    if (copies_) {
        // No screen: the filter copies, so the picture's own rows are the result.
        for (std::int64_t begin = rect.y; begin < end; begin += MeasuredBandRows) {
            if (stop && stop())
                return false;
            const int count = static_cast<int>(std::min<std::int64_t>(MeasuredBandRows, end - begin));
            band(begin, count, picture_.Row(begin) + rect.x * pixelBytes, shape.RowBytes());
        }
        return true;
    }

    const std::int32_t left = CropLeft(rect);
    const std::int32_t width = CropRight(rect) - left;
    const std::size_t cropRowBytes = static_cast<std::size_t>(width) * pixelBytes;
    // The same filter must serve the whole run, since FilterNext goes on from the band before.
    MeasuredFilter& filter = MeasuredFor(width);
    const int context = filter.ContextRows();
    // Room for a full band with its context above and below. At the picture's edges and in a short
    // last band, less of it is used.
    strip_.resize(cropRowBytes * (MeasuredBandRows + 2 * static_cast<std::size_t>(context)));
    output_.resize(cropRowBytes * MeasuredBandRows);
    for (std::int64_t begin = rect.y; begin < end; begin += MeasuredBandRows) {
        if (stop && stop())
            return false;
        const std::int64_t bandEnd = std::min<std::int64_t>(begin + MeasuredBandRows, end);
        // The rows around the band that the picture has; the filter repeats
        // the outermost one past the picture's edge, as over the whole picture.
        const std::int64_t first = std::max<std::int64_t>(0, begin - context);
        const std::int64_t last = std::min<std::int64_t>(shape.height, bandEnd + context);
        for (std::int64_t y = first; y < last; ++y)
            std::memcpy(strip_.data() + (y - first) * cropRowBytes, picture_.Row(y) + left * pixelBytes, cropRowBytes);
        // Run picked Sample to match the picture's bytes per sample, so the copied bytes are read
        // as what they are.
        const auto* rows = reinterpret_cast<const Sample*>(strip_.data());
        auto* out = reinterpret_cast<Sample*>(output_.data());
        // Positions within strip_: with a context of 8 and bands of 64 from row 0, the first band
        // has rows 0 to 71 and filters 0 to 63. The second is copied from row 56 on, so its own
        // rows are 8 to 71 there.
        const int rowCount = static_cast<int>(last - first), innerBegin = static_cast<int>(begin - first),
                  innerEnd = static_cast<int>(bandEnd - first);
        // Each band after the first goes on from the one above it.
        if (begin == rect.y)
            filter.Filter(rows, rowCount, innerBegin, innerEnd, out);
        else
            filter.FilterNext(rows, rowCount, innerBegin, innerEnd, out);
        // The output has only the band's rows but all the crop's columns, so the left margin is
        // skipped here. The next band overwrites the buffer, so the receiver must use or copy the
        // data before it returns.
        band(begin, static_cast<int>(bandEnd - begin), output_.data() + (rect.x - left) * pixelBytes, cropRowBytes);
    }
    return true;
}
