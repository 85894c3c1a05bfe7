/*
 * Paints three bands of equal height, chosen by the row's position in the panel, with each pixel's
 * colour computed from its position alone.
 */
#include "tools/sample/RampPanel.h"

#include <algorithm>
#include <cmath>

namespace {

// A fully saturated hue (0..1 around the circle) lightened toward white.
Rgb Hue(double hue, double lightness)
{
    const double h = hue * 6.0;
    const auto channel = [h](double offset) {
        // A hue of 0 gives distances 0, 4 and 2, hence red (1, 0, 0); a hue of 1/3 gives 2, 0 and
        // 4, hence green.
        const double d = std::fmod(h + offset, 6.0);
        return std::clamp(std::abs(d - 3.0) - 1.0, 0.0, 1.0);
    };
    const Rgb pure{static_cast<float>(channel(0.0)), static_cast<float>(channel(4.0)),
                   static_cast<float>(channel(2.0))};
    return Mix(pure, Rgb{}, lightness);
}

}  // namespace

RampPanel::RampPanel(const Raster& raster, const RectMm& rect) : Panel(raster, rect)
{
}

void RampPanel::PaintRow(int y, std::span<Rgb> row) const
{
    const double t = Down(y);
    for (int x = firstColumn_; x < endColumn_; ++x) {
        const double s = Across(x);
        if (t < 1.0 / 3) {
            // Eleven steps give the levels 0, 0.1 .. 1.0; the min keeps the last at white should
            // rounding bring s to 1.
            const auto g = static_cast<float>(std::min(std::floor(s * 11.0), 10.0) / 10.0);
            row[x] = {g, g, g};
        } else if (t < 2.0 / 3) {
            const auto g = static_cast<float>(s);
            row[x] = {g, g, g};
        } else {
            row[x] = Hue(s, (t - 2.0 / 3) * 3.0 * 0.8);
        }
    }
}
