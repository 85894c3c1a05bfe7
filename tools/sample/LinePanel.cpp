#include "tools/sample/LinePanel.h"

#include <cmath>
#include <numbers>

#include "tools/sample/Coverage.h"

namespace {

constexpr Rgb LineInk{0.08f, 0.08f, 0.09f};
constexpr double LineWidths[] = {0.05, 0.1, 0.2, 0.4};
constexpr double LineAngles[] = {90.0, 0.0, 30.0};  // degrees from the page's x axis
constexpr double SwatchGap = 0.8;                   // mm of paper between gratings
constexpr int StarSpokes = 36;

}  // namespace

LinePanel::LinePanel(const Raster& raster, const RectMm& rect, bool solidInk)
    : Panel(raster, rect),
      ink_(solidInk ? Rgb{0, 0, 0} : LineInk), gratings_{rect.left, rect.top, rect.left + rect.Width() * 0.6,
                                                         rect.bottom}
{
    const double starWidth = rect.right - gratings_.right;
    starX_ = gratings_.right + starWidth / 2;
    starY_ = (rect.top + rect.bottom) / 2;
    starRadius_ = 0.45 * std::min(starWidth, rect.Height());
}

// Ink coverage of the grating swatch that (x, y) falls in, 0 in the gaps.
double LinePanel::Grating(double x, double y) const
{
    const double columns = std::size(LineWidths), rows = std::size(LineAngles);
    const double cellWidth = gratings_.Width() / columns, cellHeight = gratings_.Height() / rows;
    const int column = static_cast<int>((x - gratings_.left) / cellWidth);
    const int rowIndex = static_cast<int>((y - gratings_.top) / cellHeight);
    if (column < 0 || column >= columns || rowIndex < 0 || rowIndex >= rows)
        return 0;
    const double inX = x - gratings_.left - column * cellWidth, inY = y - gratings_.top - rowIndex * cellHeight;
    if (inX < SwatchGap / 2 || inX > cellWidth - SwatchGap / 2 || inY < SwatchGap / 2 ||
        inY > cellHeight - SwatchGap / 2)
        return 0;
    const double width = LineWidths[column];
    const double period = 2.5 * width + 0.15;
    const double angle = LineAngles[rowIndex] * std::numbers::pi / 180;
    // Distance across the lines, measured along the lines' normal.
    const double across = -inX * std::sin(angle) + inY * std::cos(angle);
    const double offset = across - period * std::round(across / period);
    return BandCoverage(offset, width / 2, raster_.PitchMm());
}

double LinePanel::Star(double x, double y) const
{
    const double dx = x - starX_, dy = y - starY_;
    const double r = std::hypot(dx, dy);
    const double pitch = raster_.PitchMm();
    if (r > starRadius_ + pitch)
        return 0;
    const double turns = (std::atan2(dy, dx) / (2 * std::numbers::pi) + 0.5) * StarSpokes;
    const double phase = turns - std::floor(turns);  // 0..1 within one spoke and its gap
    const double spokeWidth = 2 * std::numbers::pi * r / StarSpokes;
    // Signed distance in mm to the nearer edge of the dark half of the cycle.
    const double inside = (0.25 - std::abs(phase - 0.25)) * spokeWidth;
    const double outside = std::min(phase - 0.5, 1.0 - phase) * spokeWidth;
    double cover = phase < 0.5 ? EdgeCoverage(inside, pitch) : EdgeCoverage(-outside, pitch);
    // Where spokes get finer than two pixels, their mean tone is all a pixel can hold.
    const double resolved = std::clamp(spokeWidth / (2 * pitch) - 1.0, 0.0, 1.0);
    cover = 0.5 + (cover - 0.5) * resolved;
    return cover * EdgeCoverage(starRadius_ - r, pitch);
}

void LinePanel::PaintRow(int y, std::span<Rgb> row) const
{
    const double py = raster_.Y(y);
    for (int x = firstColumn_; x < endColumn_; ++x) {
        const double px = raster_.X(x);
        const double ink = px < gratings_.right ? Grating(px, py) : Star(px, py);
        row[x] = Mix(Rgb{}, ink_, ink);
    }
}
