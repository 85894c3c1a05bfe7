// The measured descreen's fast form: the plain form's steps row by row, in
// one walk down the strip, over rings of the rows each step still needs.
//
// Which rows a step needs follows from the plain form: the output rows
// [c, c + n) of a strip of n rows with c context rows above and below read
// the low-pass over [c - d, c + n + d) (d, the edge distance) and the
// tensor's window sums on the output rows themselves. The low-pass of a row
// reads the boxes along the rows `reach` rows around it; the window sums
// read the gradient products window / 2 rows around it, and a gradient the
// luminance of the row above and below. The sums are integers, so they may
// be formed in any order: the tensor sums down the columns first, then along
// the one row that needs them. The paper test's flags of a row come its own
// lag after it, from the scan's rows.
#include "filter/MeasuredRings.h"

#include <algorithm>
#include <numeric>

template <typename T>
MeasuredRings::Ring<T>::Ring(int count, std::size_t length, std::size_t margin)
    : data_(static_cast<std::size_t>(count) * (length + 2 * margin)), count_(count), pitch_(length + 2 * margin),
      margin_(margin)
{
}

MeasuredRings::MeasuredRings(const MeasuredShape& shape, const measured::Rows& rows)
    : shape_(shape), rows_(rows), stride_(static_cast<std::size_t>(shape.width) * shape.channels),
      places_(RowPlaces::Packed(shape.width, shape.channels)),
      reach_(std::accumulate(shape.radii.begin(), shape.radii.end(), 0))
{
    const int d = shape.edgeDistance, h = shape.window / 2, c = shape.context, ch = shape.channels;
    const std::size_t width = static_cast<std::size_t>(shape.width);
    lag_ = std::max(d + reach_, shape.window > 0 ? h + 1 : 0);
    if (shape.paper.window > 0) {
        paper_.emplace(shape.paper, rows);
        lag_ = std::max(lag_, paper_->Lag());
        firstPaper_ = c - paper_->Lag();
    }
    firstLow_ = c - d - reach_;
    firstLuma_ = c - h - 1;

    const std::size_t padded = (width + 2 * static_cast<std::size_t>(reach_)) * ch + measured::RowSlack;
    padded_.resize(padded);
    along_.resize(padded);
    alongToo_.resize(padded);
    prefix_.resize(padded + ch);
    for (int k = 0; k < 3; ++k) {
        BoxDown& box = down_[k];
        box.radius = shape.radii[k];
        box.width = 2 * box.radius + 1;
        box.reciprocal = 1.0f / static_cast<float>(box.width);
        box.in = Ring<std::uint16_t>(box.width, stride_, 0);
        box.sums.resize(stride_);
    }
    // The output row reads low-pass rows from lag + d rows back to reach rows back.
    low_ = Ring<std::uint16_t>(lag_ + d - reach_ + 1, stride_, static_cast<std::size_t>(d) * ch);
    if (shape.window > 0) {
        // A product row and the one window rows before it, each with the rows around it.
        luma_ = Ring<std::int16_t>(shape.window + 3, width, 1);
        for (int t = 0; t < 3; ++t) {
            columns_[t].resize(width + 2 * h + 1 + measured::RowSlack);
        }
        lineScratch_.resize(3 * (width + shape.window + measured::RowSlack));
        line_ = Ring<std::uint16_t>(lag_ - h, width, 0);
        if (shape.gateScreenLines)
            screenWay_ = Ring<std::uint8_t>(lag_ - h, width, 0);
    }
    contrast_.resize(stride_);
    weight_.resize(width);
    // The flags of a row come its lag after it, and are read the filter's lag after it.
    if (paper_) {
        const std::size_t words = static_cast<std::size_t>(measured::BitWords(shape.width));
        nearPaper_ = Ring<measured::BitWord>(lag_ - paper_->Lag() + 1, words, 0);
        farPaper_ = Ring<measured::BitWord>(lag_ - paper_->Lag() + 1, words, 0);
    }
}

void MeasuredRings::PlaceRows(const RowPlaces& places)
{
    places_ = places;
    outRow_.assign(places.WritesWholeRows(shape_.width) ? 0 : stride_ + measured::RowSlack, 0);
}

template <typename Sample>
void MeasuredRings::Run(const Sample* rows, int rowCount, int innerBegin, int innerEnd, Sample* output, bool follows)
{
    const int n = innerEnd - innerBegin, c = shape_.context, d = shape_.edgeDistance, ch = shape_.channels;
    const int h = shape_.window / 2;
    // Rows past the given ones repeat the outermost given row.
    const auto source = [&](int p) {
        return rows + static_cast<std::size_t>(std::clamp(innerBegin - c + p, 0, rowCount - 1)) * places_.inStride;
    };
    const bool wholeRows = outRow_.empty();
    const std::size_t keepFrom = static_cast<std::size_t>(places_.keepFrom) * ch,
                      keepTo = static_cast<std::size_t>(places_.keepTo) * ch;
    const int paperLag = paper_ ? paper_->Lag() : 0;
    // Where each step starts, in this call's plane rows (row c its first inner row).
    int fromLow = firstLow_, fromLuma = firstLuma_, fromPaper = firstPaper_;
    if (follows && canFollow_) {
        // The last call took each step as far as its rows allowed: that is
        // as far as its own plane rows, n rows further on, reach here.
        base_ += lastRows_;
        fromLow = c + d + reach_;
        fromLuma = c + h + 1;
        fromPaper = c + paperLag;
    } else {
        base_ = 0;
        for (BoxDown& box : down_)
            std::fill(box.sums.begin(), box.sums.end(), 0);
        for (auto& column : columns_)
            std::fill(column.begin(), column.end(), 0u);
        if (paper_)
            paper_->Restart();
    }
    lastRows_ = n;
    canFollow_ = rowCount - innerEnd >= c;

    const int endLow = c + n + d + reach_, endLuma = c + n + h + 1, endPaper = c + n + paperLag;
    int begin = std::min(fromLow, c + lag_);
    if (shape_.window > 0)
        begin = std::min(begin, fromLuma);
    if (paper_)
        begin = std::min(begin, fromPaper);
    for (int p = begin; p < c + n + lag_; ++p) {
        const int q = base_ + p;  // the row's place in the walk, for the rings
        if (p >= fromLow && p < endLow)
            LowPassRow(source(p), q);
        const bool tensor = shape_.window > 0 && p >= fromLuma && p < endLuma;
        const bool paper = paper_ && p >= fromPaper && p < endPaper;
        if (tensor) {
            // The paper test's values come with the luminance where both need the row.
            LumaRow(source(p), q, paper);
            TensorRow(q);
            if (paper)
                PaperFlags(paper_->PutValues(), q - paperLag);
        } else if (paper) {
            PaperFlags(paper_->Put(source(p)), q - paperLag);
        }
        const int o = p - lag_;
        if (o < c)
            continue;
        const int r = base_ + o;
        const std::uint16_t* low = low_.Row(r);
        if (shape_.gateScreenLines)
            rows_.gateLines(low_.Row(r - d), low, low_.Row(r + d), static_cast<measured::Index>(d) * ch, shape_.width,
                            ch, shape_.screenLineGate.data(), screenWay_.Row(r), contrast_.data(), line_.Row(r));
        const measured::Index reach = static_cast<measured::Index>(d) * ch;
        const std::uint16_t* line = shape_.window > 0 ? line_.Row(r) : nullptr;
        const std::uint16_t* paperTable = paper_ ? shape_.paperWeights.data() : nullptr;
        const measured::BitWord* near = paper_ ? nearPaper_.Row(r) : nullptr;
        const measured::BitWord* far = paper_ ? farPaper_.Row(r) : nullptr;
        Sample* const place = output + static_cast<std::size_t>(o - c) * places_.outStride;
        Sample* const out = wholeRows ? place : reinterpret_cast<Sample*>(outRow_.data());
        if constexpr (sizeof(Sample) == 1)
            rows_.weighBlend8(low_.Row(r - d), low, low_.Row(r + d), reach, shape_.width, ch, shape_.weights.data(),
                              line, paperTable, near, far, source(o), contrast_.data(), weight_.data(), out);
        else
            rows_.weighBlend16(low_.Row(r - d), low, low_.Row(r + d), reach, shape_.width, ch, shape_.weights.data(),
                               line, paperTable, near, far, source(o), contrast_.data(), weight_.data(), out);
        if (!wholeRows)
            std::copy(out + keepFrom, out + keepTo, place + keepFrom);
    }
}

template void MeasuredRings::Run(const std::uint8_t*, int, int, int, std::uint8_t*, bool);
template void MeasuredRings::Run(const std::uint16_t*, int, int, int, std::uint16_t*, bool);

// Row q of the boxes along the rows, then down the columns as far as the rows
// so far allow: each box gives its row radius rows back once its window is
// full.
template <typename Sample>
void MeasuredRings::LowPassRow(const Sample* source, int q)
{
    const int ch = shape_.channels;
    if constexpr (sizeof(Sample) == 1) {
        rows_.boxAlongBytes(source, shape_.width, ch, reach_, down_[0].width, down_[0].reciprocal, padded_.data(),
                            prefix_.data(), along_.data());
        BoxesAlong(1, down_[0].in.Row(q));
    } else {
        rows_.widenPadded16(source, shape_.width, ch, reach_, padded_.data());
        BoxesAlong(0, down_[0].in.Row(q));
    }
    int first = firstLow_;  // the first input row of the box at hand
    // Once the last box's window is full, the three in one walk along the row.
    const int r0 = down_[0].radius, r1 = down_[1].radius, r2 = down_[2].radius;
    if (q - first - 2 * (r0 + r1) >= down_[2].width - 1) {
        const int q1 = q - r0, q2 = q1 - r1, q3 = q2 - r2;
        std::int32_t* sums[3] = {down_[0].sums.data(), down_[1].sums.data(), down_[2].sums.data()};
        const std::uint16_t* leave[3] = {down_[0].in.Row(q - 2 * r0), down_[1].in.Row(q1 - 2 * r1),
                                         down_[2].in.Row(q2 - 2 * r2)};
        const float reciprocals[3] = {down_[0].reciprocal, down_[1].reciprocal, down_[2].reciprocal};
        std::uint16_t* out[3] = {down_[1].in.Row(q1), down_[2].in.Row(q2), low_.Row(q3)};
        rows_.boxesDown(sums, down_[0].in.Row(q), leave, reciprocals, out, static_cast<measured::Index>(stride_));
        measured::RepeatEndPixels(low_.Row(q3), stride_, ch, static_cast<std::size_t>(shape_.edgeDistance) * ch);
        return;
    }
    for (int k = 0; k < 3; ++k) {
        BoxDown& box = down_[k];
        if (q - first < box.width - 1) {
            rows_.addRow(box.sums.data(), box.in.Row(q), static_cast<measured::Index>(stride_));
            return;
        }
        q -= box.radius;
        first += box.radius;
        std::uint16_t* out = k < 2 ? down_[k + 1].in.Row(q) : low_.Row(q);
        rows_.boxDown(box.sums.data(), box.in.Row(q + box.radius), box.in.Row(q - box.radius), box.reciprocal, out,
                      static_cast<measured::Index>(stride_));
    }
    // Columns past the ends repeat the end columns.
    measured::RepeatEndPixels(low_.Row(q), stride_, ch, static_cast<std::size_t>(shape_.edgeDistance) * ch);
}

// The boxes along the padded row from pass `first` on (the passes before
// it done), each over a run that shrinks by its radius at both ends; the
// last gives the row's width.
void MeasuredRings::BoxesAlong(int first, std::uint16_t* out)
{
    const int ch = shape_.channels;
    std::uint16_t* targets[3] = {along_.data(), alongToo_.data(), out};
    const std::uint16_t* from = first == 0 ? padded_.data() : targets[first - 1];
    measured::Index count = (static_cast<measured::Index>(shape_.width) + 2 * reach_) * ch;
    for (int pass = 0; pass < first; ++pass)
        count -= static_cast<measured::Index>(down_[pass].width - 1) * ch;
    for (int pass = first; pass < 3; ++pass) {
        const BoxDown& box = down_[pass];
        count -= static_cast<measured::Index>(box.width - 1) * ch;
        rows_.boxAlong(from, count, box.width, ch, box.reciprocal, prefix_.data(), targets[pass]);
        from = targets[pass];
    }
}

// Luminance row l, and the paper test's values of the row where withPaper.
template <typename Sample>
void MeasuredRings::LumaRow(const Sample* source, int l, bool withPaper)
{
    const int width = shape_.width, ch = shape_.channels;
    std::int16_t* luma = luma_.Row(l);
    const std::uint16_t level = shape_.paper.level;
    if (withPaper && paper_->InBytes()) {
        if constexpr (sizeof(Sample) == 1)
            rows_.lumaBytes8(source, width, ch, level, paper_->Base(), luma, paper_->NextBytes());
        else
            rows_.lumaBytes16(source, width, ch, level, paper_->Base(), luma, paper_->NextBytes());
    } else if (withPaper) {
        if constexpr (sizeof(Sample) == 1)
            rows_.lumaValues8(source, width, ch, level, luma, paper_->NextValues());
        else
            rows_.lumaValues16(source, width, ch, level, luma, paper_->NextValues());
    } else {
        if constexpr (sizeof(Sample) == 1)
            rows_.luma8(source, width, ch, luma);
        else
            rows_.luma16(source, width, ch, luma);
    }
    luma[-1] = luma[0];
    luma[width] = luma[width - 1];
}

// The paper test's flags of row r where a row put completed them.
void MeasuredRings::PaperFlags(bool completed, int r)
{
    if (!completed)
        return;
    const std::size_t words = static_cast<std::size_t>(measured::BitWords(shape_.width));
    std::copy_n(paper_->Near(), words, nearPaper_.Row(r));
    std::copy_n(paper_->Far(), words, farPaper_.Row(r));
}

// After luminance row l: the gradient products of the row above it go into
// the column sums and those of the row a window above that come out; once
// the window is full, the line weights of its middle row.
void MeasuredRings::TensorRow(int l)
{
    const int width = shape_.width, window = shape_.window, h = window / 2;
    const int t = l - 1, first = firstLuma_ + 1;
    if (t < first)
        return;
    const std::int16_t* enter[3] = {luma_.Row(t - 1), luma_.Row(t), luma_.Row(t + 1)};
    std::uint32_t* sums[3];
    for (int k = 0; k < 3; ++k)
        sums[k] = columns_[k].data() + h + 1;
    if (t - window >= first) {
        const std::int16_t* leave[3] = {luma_.Row(t - window - 1), luma_.Row(t - window), luma_.Row(t - window + 1)};
        rows_.tensorStep(enter, leave, sums[0], sums[1], sums[2], width);
    } else {
        rows_.tensorStep(enter, nullptr, sums[0], sums[1], sums[2], width);
    }
    if (t - first < window - 1)
        return;
    for (int k = 0; k < 3; ++k) {
        // Columns past the ends repeat the end columns.
        std::fill_n(sums[k] - h, h, sums[k][0]);
        std::fill_n(sums[k] + width, h, sums[k][width - 1]);
    }
    rows_.lineTests(sums[0], sums[1], sums[2], width, window, shape_.lineTest, line_.Row(t - h),
                    shape_.gateScreenLines ? screenWay_.Row(t - h) : nullptr, lineScratch_.data());
}
