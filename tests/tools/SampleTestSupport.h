// Helpers for the sample generator's tests: a flat tone to print, a sink
// that keeps the rows, and the power of a pattern at one frequency.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/sample/SampleGenerator.h"
#include "tools/sample/ToneSource.h"

class FlatTone final : public ToneSource {
public:
    explicit FlatTone(Rgb colour) : colour_(colour) {}
    void Row(int, std::span<Rgb> row) const override;

private:
    Rgb colour_;
};

// Keeps every row it is given; they arrive bottom row first.
class RowsInMemory final : public RowSink {
public:
    void Put(std::span<const std::uint8_t> bgr) override { stored.emplace_back(bgr.begin(), bgr.end()); }

    // Sample (x, y, c) with y = 0 at the top; c is 0 blue, 1 green, 2 red.
    int At(int x, int y, int c) const { return stored[stored.size() - 1 - y][3 * x + c]; }
    int Width() const { return static_cast<int>(stored.front().size() / 3); }
    int Height() const { return static_cast<int>(stored.size()); }
    double Mean(int c) const;

    std::vector<std::vector<std::uint8_t>> stored;
};

// |sum of (sample - mean) * exp(-2 pi i (fx x + fy y))|^2 / pixel count,
// over channel c, with fx and fy in cycles per pixel, y growing downward.
// A pattern A cos(...) at exactly that frequency gives about A^2 N / 4; a
// pattern without it gives about its variance.
double PowerAt(const RowsInMemory& image, int c, double fx, double fy);
