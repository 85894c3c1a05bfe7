// Dialog units to pixels, from the metrics of a dialog's font.
#pragma once

#include <QRect>
#include <QSize>

#include "ui/platform/DialogTemplate.h"

class QFont;

// Pixels per 4 horizontal and per 8 vertical dialog units: the font's
// average character width and its height.
struct DialogBaseUnits {
    int x = 0;
    int y = 0;
};

DialogBaseUnits BaseUnitsOf(const QFont& font);

// Each edge is converted on its own and rounded, so controls that touch in
// dialog units still touch in pixels.
QRect DialogRectToPixels(const DialogRect& rect, DialogBaseUnits units);
QSize DialogSizeToPixels(int width, int height, DialogBaseUnits units);
