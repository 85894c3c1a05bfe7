/*
 * Stacks four panels down the page and paints them row by row. LayoutFor alone decides where the
 * parts lie, and the constructor, PartsFit and outside callers share it, so reported positions
 * match the painted ones. Row blanks the whole row first, then lets the panels that cover it paint
 * over their own stretch.
 */
#include "tools/sample/Scene.h"

#include <algorithm>

#include "tools/sample/LandscapePanel.h"
#include "tools/sample/LinePanel.h"
#include "tools/sample/RampPanel.h"
#include "tools/sample/Rng.h"
#include "tools/sample/TextPanel.h"

namespace {

constexpr double Margin = 4.0;  // mm of white paper around the page
constexpr double Gutter = 2.0;  // mm of white paper between panels

}  // namespace

Scene::Layout Scene::LayoutFor(double widthMm, double heightMm)
{
    const double left = Margin, right = widthMm - Margin;
    // Four bands have three gutters between them. A 148 mm page leaves 134 mm, so the ramps run
    // from 4 to 16.06 mm and the landscape starts at 18.06. Below 14 mm this turns negative and
    // the bands come out upside down, which PartsFit reports.
    const double usable = heightMm - 2 * Margin - 3 * Gutter;
    // Shares of the usable height, top to bottom.
    const double shares[] = {0.09, 0.49, 0.16, 0.26};
    RectMm bands[4];
    double top = Margin;
    for (int k = 0; k < 4; ++k) {
        bands[k] = {left, top, right, top + usable * shares[k]};
        top = bands[k].bottom + Gutter;
    }
    return {bands[0], bands[1], bands[2], bands[3]};
}

Scene::Pixels Scene::PixelsOf(const Raster& raster, const RectMm& part)
{
    const int left = raster.FirstCentreAtOrPast(part.left, raster.width);
    const int top = raster.FirstCentreAtOrPast(part.top, raster.height);
    // The right and bottom bounds are exclusive: a centre exactly on an edge belongs to the part
    // that starts there.
    return {left, top, raster.FirstCentreAtOrPast(part.right, raster.width) - left,
            raster.FirstCentreAtOrPast(part.bottom, raster.height) - top};
}

bool Scene::PartsFit(const Raster& raster)
{
    const Layout layout = LayoutFor(raster.WidthMm(), raster.HeightMm());
    for (const RectMm& part : {layout.ramps, layout.landscape, layout.lines, layout.text}) {
        const Pixels pixels = PixelsOf(raster, part);
        if (pixels.width <= 0 || pixels.height <= 0)
            return false;
    }
    return true;
}

Scene::Scene(const Raster& raster, std::uint64_t seed, bool solidInk)
{
    // The landscape and then the text draw from this one generator, so changing the panel order or
    // the number of draws changes the page a seed gives.
    Rng rng(seed);
    const Layout layout = LayoutFor(raster.WidthMm(), raster.HeightMm());
    panels_.push_back(std::make_unique<RampPanel>(raster, layout.ramps));
    panels_.push_back(std::make_unique<LandscapePanel>(raster, layout.landscape, rng));
    panels_.push_back(std::make_unique<LinePanel>(raster, layout.lines, solidInk));
    panels_.push_back(std::make_unique<TextPanel>(raster, layout.text, rng, solidInk));
}

void Scene::Row(int y, std::span<Rgb> row) const
{
    std::fill(row.begin(), row.end(), Rgb{});
    for (const auto& panel : panels_)
        if (panel->CoversRow(y))
            panel->PaintRow(y, row);
}
