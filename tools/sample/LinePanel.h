// Fine line work on white paper: gratings of dark lines 0.05 to 0.4 mm wide,
// running across, down and at 30 degrees, and a star of spokes whose
// spacing shrinks toward the centre, where any moire shows at once.
#pragma once

#include "tools/sample/Panel.h"

class LinePanel final : public Panel {
public:
    // solidInk: the lines in solid black instead of a screened near-black.
    LinePanel(const Raster& raster, const RectMm& rect, bool solidInk = false);
    void PaintRow(int y, std::span<Rgb> row) const override;

private:
    double Grating(double x, double y) const;
    double Star(double x, double y) const;

    Rgb ink_;
    RectMm gratings_;
    double starX_, starY_, starRadius_;
};
