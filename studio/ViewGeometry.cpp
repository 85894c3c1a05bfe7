// Pane geometry and zoom steps.
#include "studio/ViewGeometry.h"

#include <algorithm>
#include <cmath>

namespace {

// Maps between widget and picture coordinates and picks zooms and picture levels. Both directions
// of the mapping go through the same rounded Origin(), so they stay inverse to each other.
// NextZoom needs Steps in ascending order.
constexpr double Steps[] = {1.0 / 32, 1.0 / 16, 1.0 / 8, 1.0 / 6, 1.0 / 4, 1.0 / 3, 1.0 / 2, 2.0 / 3,
                            1,        1.5,      2,       3,       4,       6,       8};
constexpr double Tolerance = 1e-6;

}  // namespace

QPointF PaneView::Origin() const
{
    return {std::round(pane.width() * dpr / 2 - center.x() * zoom),
            std::round(pane.height() * dpr / 2 - center.y() * zoom)};
}

QPointF PaneView::ToWidget(const QPointF& picturePoint) const
{
    return QPointF(pane.topLeft()) + (Origin() + picturePoint * zoom) / dpr;
}

QRectF PaneView::ToWidget(const QRectF& pictureRect) const
{
    return {ToWidget(pictureRect.topLeft()), ToWidget(pictureRect.bottomRight())};
}

QPointF PaneView::ToPicture(const QPointF& widgetPoint) const
{
    return ((widgetPoint - QPointF(pane.topLeft())) * dpr - Origin()) / zoom;
}

QRectF PaneView::ToPicture(const QRectF& widgetRect) const
{
    return {ToPicture(widgetRect.topLeft()), ToPicture(widgetRect.bottomRight())};
}

double NextZoom(double zoom, bool up, double lowest)
{
    if (up) {
        // The tolerance makes a zoom a hair below a step count as that step, so rounding errors
        // cannot cause a tiny move.
        for (const double step : Steps)
            if (step > zoom * (1 + Tolerance) && step >= lowest)
                return step;
        return MaxZoom;
    }
    double next = lowest;
    // The last match is the largest smaller step: from 1/2 with lowest 0.3 it gives 1/3, then 0.3.
    for (const double step : Steps)
        if (step < zoom * (1 - Tolerance) && step > lowest)
            next = step;
    // A zoom already below lowest stays put instead of growing.
    return std::min(next, zoom);
}

double FitZoom(QSizeF paneDevice, QSize picture)
{
    if (picture.isEmpty() || paneDevice.isEmpty())
        return 1;
    const double zoom = std::min(paneDevice.width() / picture.width(), paneDevice.height() / picture.height());
    return std::clamp(zoom, 1.0 / 1024, MaxZoom);
}

int LevelFor(double zoom, int highest)
{
    int level = 0;
    // Zoom 0.3 gives level 1, since 1/2 >= 0.3 but 1/4 is not.
    while (level < highest && std::ldexp(1.0, -(level + 1)) >= zoom * (1 - Tolerance))
        ++level;
    return level;
}
