// Where the picture lies in a pane of the preview: a zoom in device pixels
// per picture pixel, and the picture point at the pane's centre. Picture
// points count from the picture's top left, as it is seen. The picture's
// origin sits on a whole device pixel, so that from 100 % up every picture
// pixel covers whole device pixels.
#pragma once

#include <QPointF>
#include <QRect>
#include <QRectF>

struct PaneView {
    QRect pane;       // in the widget's logical pixels
    qreal dpr = 1;    // device pixels per logical pixel
    double zoom = 1;  // device pixels per picture pixel
    QPointF center;   // picture point at the pane's centre

    QPointF ToWidget(const QPointF& picturePoint) const;
    QRectF ToWidget(const QRectF& pictureRect) const;
    QPointF ToPicture(const QPointF& widgetPoint) const;
    // The picture rectangle that a widget rectangle shows (not cut to the picture).
    QRectF ToPicture(const QRectF& widgetRect) const;

private:
    QPointF Origin() const;  // picture point (0, 0) in device pixels from the pane's top left
};

// The zooms offered between fit and 800 %.
inline constexpr double MaxZoom = 8;

// The next zoom step up or down from zoom; never below lowest.
double NextZoom(double zoom, bool up, double lowest);

// The zoom that shows a picture of this size whole in a pane, device pixels.
double FitZoom(QSizeF paneDevice, QSize picture);

// The level whose pixels are at least as fine as the screen's at zoom:
// 0 from 100 % up, else the largest L with 2^-L >= zoom; at most highest.
int LevelFor(double zoom, int highest);
