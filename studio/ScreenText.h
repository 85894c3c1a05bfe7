// What the measured mode found, in a line for the settings panel: "screen
// 150 lpi at 600 dpi, angles 15/45/75°" when the file gives its resolution,
// "screen period 4.0 px, angles 15/45/75°" when not, or "no screen found".
#pragma once

#include <QString>

#include "filter/ScreenEstimate.h"

QString ScreenText(const ScreenEstimate& estimate, double dpi);
