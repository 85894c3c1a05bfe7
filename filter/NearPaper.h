// The measured descreen's paper test. Text and line art are printed on
// paper, and paper carries no screen: where a window of the scan about one
// and a half periods wide is all light in every channel and its luminance
// lies within a small range, it is bare paper (a screen puts a dot of every
// ink into any window that wide, whatever its angle). Near such paper there
// is nothing for the scan to bring back but letters and lines, so there it
// comes back at a far lower contrast than the photos' edges need: letters
// whose thin strokes lose most of their contrast in the low-pass keep the
// scan. A solid tint is flat too but is no paper, and a photo's edge against
// it keeps its screen's test. Farther out, within a far reach, letters set
// close together (whose gaps hold no flat window) are flagged apart: there
// the scan comes back at the edge test's own contrast, which a strong
// screen would otherwise raise.
//
// Rows go in one at a time, top to bottom of whatever the caller walks; the
// flags of a row come out Lag() rows later. Columns past the ends repeat the
// end columns. Integer arithmetic only: every caller gets the same flags.
// "Within reach" of a flat window's centre is a square: the flat centres
// are spread down the columns and then along the rows, one bit a pixel.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "filter/MeasuredRows.h"

struct PaperShape {
    int width = 0, channels = 0;
    int window = 0;           // odd side of the square that must be flat paper (0: no test)
    int reach = 1;            // near: a flat window's centre within this many pixels (a square)
    int farReach = 0;         // farther, but within this many: flagged 2 (none unless more than reach)
    int flatness = 16;        // the window's luminance (0..256) spans less than this
    std::uint16_t level = 0;  // every 16-bit sample of paper is at least this

    bool HasFarReach() const { return farReach > reach; }
    int LongestReach() const { return std::max(reach, farReach); }
    // Rows between a row put and the row whose flags that completes.
    int Lag() const { return window / 2 + LongestReach(); }
};

class NearPaper {
public:
    // The row loops of one level (MeasuredRows.h): every level's give the
    // same flags.
    NearPaper(const PaperShape& shape, const measured::Rows& loops);

    // Rows between the last row put and the row whose flags that completed.
    int Lag() const { return shape_.Lag(); }
    // Forget every row put: the next row starts a new walk.
    void Restart();
    // Puts the next row (width * channels samples, interleaved blue, green,
    // red or grey, 8- or 16-bit); true when it completed a row's flags,
    // which Near() and Far() then hold as bit rows (MeasuredRows.h) until
    // the next call: the pixels near paper, and those within the far reach
    // or nearer (the same row where there is no far reach). Row r of a walk
    // completes the flags of row r - Lag(), from r = 2 Lag() on: the walk
    // starts Lag() rows above the first row whose flags it needs.
    bool Put(const std::uint8_t* row);
    bool Put(const std::uint16_t* row);
    // For a caller that works a row's values out itself (Rows::lumaValues8,
    // or Rows::lumaBytes8 where InBytes() with base Base()): where the next
    // row's values go; then PutValues() in place of Put().
    bool InBytes() const { return inBytes_; }
    int Base() const { return base_; }
    std::int16_t* NextValues();
    std::uint8_t* NextBytes();
    bool PutValues();
    const measured::BitWord* Near() const { return near_.data(); }
    const measured::BitWord* Far() const { return shape_.HasFarReach() ? far_.data() : near_.data(); }
    // Pixel x's flag: 1 near paper, 2 only within the far reach, else 0.
    int Flag(int x) const { return measured::BitOf(Near(), x) ? 1 : measured::BitOf(Far(), x) ? 2 : 0; }

private:
    PaperShape shape_;
    const measured::Rows& loops_;
    int put_ = 0;        // rows put in this walk
    std::size_t words_;  // of a bit row
    // A ring of `window` rows: each pixel's luminance where it is light in
    // every channel, else PaperDark; the most and least of that down the
    // ring's columns, with window / 2 columns repeated at each end, and the
    // same along the row as well (scratch for the plain row loop). Where the
    // level lets them, the values are bytes (Rows::PaperBytes8), which the
    // vector loops take twice as many at a time.
    template <typename Value>
    struct Values {
        std::vector<Value> rows;
        std::vector<const Value*> ring;
        std::vector<Value> most, least, high, low;
        void Resize(int width, int window);
    };
    template <typename Value>
    void FlatRow(Values<Value>& values, measured::BitWord* flat);
    bool inBytes_ = false;
    int base_ = 0;
    Values<std::int16_t> values_;
    Values<std::uint8_t> bytes_;
    // A ring of 2 reach + 1 rows (the longest reach) of the flat windows'
    // centres, and those within reach of them for each reach (scratch for
    // the spread along a row).
    std::vector<measured::BitWord> flat_;
    std::vector<const measured::BitWord*> flatRows_;
    std::vector<measured::BitWord> spread_;
    std::vector<measured::BitWord> near_, far_;
};
