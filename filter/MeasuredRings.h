// The measured descreen's fast form: one walk down the strip that keeps of
// every step only the rows the steps after it still need, in rings of rows,
// so that its working memory stays in the caches and does not grow with the
// strip; the row loops come from one level's table (MeasuredRows.h).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "filter/MeasuredRows.h"
#include "filter/NearPaper.h"
#include "filter/RowPlaces.h"

// What the rings need of a measured filter.
struct MeasuredShape {
    int width = 0, channels = 0;
    std::array<int, 3> radii{};  // the boxes', along the rows and down the columns
    int edgeDistance = 0;
    int window = 0;  // the coherence window's odd side, 0 for none
    int context = 0;
    measured::LineTest lineTest;
    std::array<std::uint16_t, 256> weights{};       // the scan's weight by 8-bit contrast
    PaperShape paper;                               // a window of 0: no paper test
    std::array<std::uint16_t, 512> paperWeights{};  // near paper, then within the far reach
    // Lines the screen's way, by the low-pass's contrast; false: not gated.
    bool gateScreenLines = false;
    std::array<std::uint16_t, 256> screenLineGate{};
};

class MeasuredRings {
public:
    MeasuredRings(const MeasuredShape& shape, const measured::Rows& rows);

    // As MeasuredFilter::Filter, for n = innerEnd - innerBegin > 0 rows;
    // with follows, as MeasuredFilter::FilterNext.
    template <typename Sample>
    void Run(const Sample* rows, int rowCount, int innerBegin, int innerEnd, Sample* output, bool follows = false);
    // As MeasuredFilter::PlaceRows, checked there.
    void PlaceRows(const RowPlaces& places);

private:
    // Rows of one length, row i in slot i modulo their count, each with
    // `margin` elements before it and after it.
    template <typename T>
    class Ring {
    public:
        Ring() = default;
        Ring(int count, std::size_t length, std::size_t margin);
        T* Row(int i) { return data_.data() + static_cast<std::size_t>(i % count_) * pitch_ + margin_; }

    private:
        std::vector<T> data_;
        int count_ = 1;
        std::size_t pitch_ = 0, margin_ = 0;
    };

    // A box down the columns: its input rows in a ring, their running sums.
    struct BoxDown {
        int radius = 0, width = 1;
        float reciprocal = 1;
        Ring<std::uint16_t> in;
        std::vector<std::int32_t> sums;
    };

    template <typename Sample>
    void LowPassRow(const Sample* source, int row);
    template <typename Sample>
    void LumaRow(const Sample* source, int row, bool withPaper);
    void TensorRow(int row);
    void PaperFlags(bool completed, int row);
    void BoxesAlong(int first, std::uint16_t* out);

    MeasuredShape shape_;
    const measured::Rows& rows_;
    // Rows are numbered from the first row of the walk (the first row a
    // call that did not follow its last one read as plane row 0), so that
    // a call that follows goes on where the last one stopped, rings and
    // running sums as they were. The last call's first plane row, its
    // rows, and whether it was given every row after them it read, without
    // which no call can follow it.
    int base_ = 0;
    int lastRows_ = 0;
    bool canFollow_ = false;
    std::size_t stride_;  // samples per row
    RowPlaces places_;
    // An output row whose pixels are not all written: the whole row, then
    // the pixels kept copied out (8- or 16-bit samples).
    std::vector<std::uint16_t> outRow_;
    int reach_;  // the three boxes' radii together
    int lag_;    // rows from the last row a step reads to the output row it gives
    int firstLow_ = 0, firstLuma_ = 0, firstPaper_ = 0;
    // The boxes along the rows: a row with its ends repeated, the first two
    // boxes' results, the row loops' scratch.
    std::vector<std::uint16_t> padded_, along_, alongToo_;
    std::vector<std::uint32_t> prefix_;
    std::array<BoxDown, 3> down_;
    Ring<std::uint16_t> low_;  // with edgeDistance pixels repeated at each end
    // The structure tensor: luminance rows (one pixel repeated at each end),
    // running column sums of the gradient products (window / 2 pixels
    // repeated at each end, one more before them), the line tests' scratch,
    // the line weights and which windows point the screen's way (where lines
    // that way are gated).
    Ring<std::int16_t> luma_;
    std::array<std::vector<std::uint32_t>, 3> columns_;
    std::vector<std::uint32_t> lineScratch_;
    Ring<std::uint16_t> line_;
    Ring<std::uint8_t> screenWay_;
    std::vector<std::uint16_t> contrast_, weight_;  // per sample and per pixel, of the output row
    // The paper test, and the flags it gave for the rows still to come out
    // (bit rows: near paper, and within the far reach).
    std::optional<NearPaper> paper_;
    Ring<measured::BitWord> nearPaper_, farPaper_;
};
