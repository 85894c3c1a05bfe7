/*
 * Turns the panel's edges from mm into half-open pixel ranges by pixel centre, so panels that
 * share an edge never claim the same pixel.
 */
#include "tools/sample/Panel.h"

Panel::Panel(const Raster& raster, const RectMm& rect)
    : raster_(raster), rect_(rect), firstColumn_(raster.FirstCentreAtOrPast(rect.left, raster.width)),
      endColumn_(raster.FirstCentreAtOrPast(rect.right, raster.width)),
      firstRow_(raster.FirstCentreAtOrPast(rect.top, raster.height)),
      endRow_(raster.FirstCentreAtOrPast(rect.bottom, raster.height))
{
}
