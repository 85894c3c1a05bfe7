// Tone ramps: a grey step wedge in tenths, a smooth grey ramp from black to
// white, and the hues at lightnesses from mid to pale.
#pragma once

#include "tools/sample/Panel.h"

class RampPanel final : public Panel {
public:
    RampPanel(const Raster& raster, const RectMm& rect);
    void PaintRow(int y, std::span<Rgb> row) const override;
};
