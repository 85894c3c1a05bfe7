// Finds the halftone screen in an image from a few square luminance tiles
// taken from spread-out places: the screen shows in the power spectrum as
// sharp peaks far above the smooth fall-off of a picture's own content.
//
// The caller takes the tiles that TilePlan names (up to nine, TileSize
// pixels square, or smaller in a small image), turns each into luminance
// with LumaRow and hands it to AddTile; ScreenSampler does all of that for
// rows that stream past in order. Deterministic: the same tiles give the
// same estimate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "filter/Fft.h"
#include "filter/ScreenEstimate.h"

struct TileRect {
    int left = 0, top = 0, size = 0;  // top counts rows down from the picture's top
};

class ScreenMeasure {
public:
    static constexpr int TileSize = 256;
    static constexpr int MinTileSize = 32;  // smaller images are not measured

    // The tiles to take from a picture of width x height: a 3 x 3 spread, of
    // TileSize or, where the picture is smaller, the largest power of two
    // that fits; none when even MinTileSize does not fit.
    static std::vector<TileRect> TilePlan(int width, int height);

    // size must be the plan's tile size; luma holds size rows of size
    // values (LumaRow's scale), row after row at stride values apart.
    void AddTile(const std::uint16_t* luma, int size, std::ptrdiff_t stride);
    // count tiles of size x size values, one after another, as AddTile in
    // turn would add them (the same sums), transformed on two threads.
    void AddTiles(const std::uint16_t* tiles, int count, int size);

    int TileCount() const { return tiles_; }
    ScreenEstimate Estimate() const;

private:
    void Begin(int size);

    int size_ = 0;
    int tiles_ = 0;
    std::vector<double> power_;  // summed power spectrum, size_ x size_
};

// Luminance (0.114 B + 0.587 G + 0.299 R, in 16-bit units) of a row of
// interleaved blue, green, red samples, or of one grey channel.
void LumaRow(const std::uint8_t* row, int width, int channels, std::uint16_t* luma);
void LumaRow(const std::uint16_t* row, int width, int channels, std::uint16_t* luma);

// Collects the planned tiles from rows handed over in any order, each once,
// and measures them. Memory: the tiles only.
class ScreenSampler {
public:
    // bottomUp: row 0 is the picture's bottom row, as BMP files store it.
    ScreenSampler(int width, int height, int channels, bool bottomUp);

    // Whether stored row y crosses a tile; rows that do not may be skipped.
    bool WantsRow(int y) const;
    // The first stored row from y on that crosses a tile; the height when
    // none does.
    int NextWantedRow(int y) const;
    void PutRow(int y, const std::uint8_t* row);
    void PutRow(int y, const std::uint16_t* row);

    ScreenEstimate Estimate() const;

private:
    template <typename Sample>
    void Put(int y, const Sample* row);

    int width_, height_, channels_;
    bool bottomUp_;
    std::vector<TileRect> plan_;
    std::vector<std::uint16_t> tiles_;  // each tile's luminance, one after another
};
