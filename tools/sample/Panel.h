// A rectangle of the synthetic page with content of its own. The scene asks
// each panel for the part of a row that crosses it.
#pragma once

#include <span>

#include "tools/sample/Raster.h"
#include "tools/sample/Rgb.h"

struct RectMm {
    double left = 0, top = 0, right = 0, bottom = 0;

    double Width() const { return right - left; }
    double Height() const { return bottom - top; }
};

class Panel {
public:
    Panel(const Raster& raster, const RectMm& rect);
    virtual ~Panel() = default;

    bool CoversRow(int y) const { return y >= firstRow_ && y < endRow_; }
    // Paints the pixels of row y whose centres lie in the panel.
    virtual void PaintRow(int y, std::span<Rgb> row) const = 0;

protected:
    // Position of a pixel centre in the panel, 0..1 across and down.
    double Across(int x) const { return (raster_.X(x) - rect_.left) / rect_.Width(); }
    double Down(int y) const { return (raster_.Y(y) - rect_.top) / rect_.Height(); }

    Raster raster_;
    RectMm rect_;
    int firstColumn_ = 0, endColumn_ = 0;  // pixel columns whose centres are inside
    int firstRow_ = 0, endRow_ = 0;
};
