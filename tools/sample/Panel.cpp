#include "tools/sample/Panel.h"

#include <algorithm>
#include <cmath>

namespace {

// The first pixel index whose centre lies at or past position mm.
int FirstCentreAtOrPast(double mm, double pitch, int count)
{
    return std::clamp(static_cast<int>(std::ceil(mm / pitch - 0.5)), 0, count);
}

}  // namespace

Panel::Panel(const Raster& raster, const RectMm& rect)
    : raster_(raster), rect_(rect)
{
    const double pitch = raster.PitchMm();
    firstColumn_ = FirstCentreAtOrPast(rect.left, pitch, raster.width);
    endColumn_ = FirstCentreAtOrPast(rect.right, pitch, raster.width);
    firstRow_ = FirstCentreAtOrPast(rect.top, pitch, raster.height);
    endRow_ = FirstCentreAtOrPast(rect.bottom, pitch, raster.height);
}
