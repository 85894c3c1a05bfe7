#include "tools/sample/HalftoneScreen.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>
#include <vector>

namespace {

// Fraction of x in cell units as 32 fixed-point bits.
std::uint32_t FixedFraction(double x)
{
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>((x - std::floor(x)) * 0x1.0p32));
}

// A step in cell units, negative ones as their two's complement.
std::uint32_t FixedStep(double step)
{
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(std::llround(step * 0x1.0p32)));
}

}  // namespace

HalftoneScreen::HalftoneScreen(double angleDegrees, double linesPerInch, DotShape dot)
    : cosine_(std::cos(angleDegrees * std::numbers::pi / 180)), sine_(std::sin(angleDegrees * std::numbers::pi / 180)),
      cellsPerMm_(linesPerInch / 25.4), thresholds_(Thresholds(dot))
{
}

HalftoneScreen::Walk HalftoneScreen::Start(double xMm, double yMm, double stepMm) const
{
    // The page's y runs down, so the screen's axes, turned counter-clockwise
    // as the page is seen, have a negative y part.
    const double u = (xMm * cosine_ - yMm * sine_) * cellsPerMm_;
    const double v = (-xMm * sine_ - yMm * cosine_) * cellsPerMm_;
    return {FixedFraction(u), FixedFraction(v), FixedStep(stepMm * cosine_ * cellsPerMm_),
            FixedStep(-stepMm * sine_ * cellsPerMm_)};
}

std::uint32_t HalftoneScreen::CoverageLevel(double coverage)
{
    return static_cast<std::uint32_t>(std::lround(std::clamp(coverage, 0.0, 1.0) * FullCoverage));
}

namespace {

// The spot function's value at (fu, fv) in 0..1 of a cell: highest at the
// cell corners, which are the dot centres.
double Spot(DotShape dot, double fu, double fv)
{
    // Distances to the nearest corner along each axis, 0..0.5.
    const double du = std::min(fu, 1 - fu), dv = std::min(fv, 1 - fv);
    switch (dot) {
    case DotShape::Round: return -std::hypot(du, dv);
    case DotShape::Square: return -std::max(du, dv) - 1e-3 * (du + dv);
    case DotShape::Ellipse: return std::cos(2 * std::numbers::pi * fu) + 0.6 * std::cos(2 * std::numbers::pi * fv);
    case DotShape::Cosine: break;
    }
    return std::cos(2 * std::numbers::pi * fu) + std::cos(2 * std::numbers::pi * fv);
}

std::vector<std::uint16_t> MakeThresholds(DotShape dot)
{
    constexpr int cellSize = HalftoneScreen::CellSize, count = cellSize * cellSize;
    constexpr std::uint32_t share = HalftoneScreen::FullCoverage / count;
    std::vector<double> spot(count);
    for (int j = 0; j < cellSize; ++j)
        for (int i = 0; i < cellSize; ++i)
            spot[j * cellSize + i] = Spot(dot, (i + 0.5) / cellSize, (j + 0.5) / cellSize);
    std::vector<int> order(count);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return spot[a] > spot[b]; });
    // Each point's threshold is the middle of its rank's share of the
    // coverage range, so coverage c inks round(c * count) points.
    std::vector<std::uint16_t> thresholds(count);
    for (int rank = 0; rank < count; ++rank)
        thresholds[order[rank]] = static_cast<std::uint16_t>(rank * share + share / 2);
    return thresholds;
}

}  // namespace

const std::uint16_t* HalftoneScreen::Thresholds(DotShape dot)
{
    static const std::vector<std::uint16_t> tables[] = {
        MakeThresholds(DotShape::Cosine), MakeThresholds(DotShape::Round), MakeThresholds(DotShape::Square),
        MakeThresholds(DotShape::Ellipse)};
    return tables[static_cast<int>(dot)].data();
}
