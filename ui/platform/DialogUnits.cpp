// Dialog unit conversion.
#include "ui/platform/DialogUnits.h"

#include <QFont>
#include <QFontMetrics>

namespace {

// a * b / c rounded to the nearest integer, halves away from zero.
int ScaleRounded(int a, int b, int c)
{
    const long long product = static_cast<long long>(a) * b;
    const long long half = c / 2;
    return static_cast<int>(product >= 0 ? (product + half) / c : (product - half) / c);
}

int PixelsAcross(int units, DialogBaseUnits base)
{
    return ScaleRounded(units, base.x, 4);
}

int PixelsDown(int units, DialogBaseUnits base)
{
    return ScaleRounded(units, base.y, 8);
}

}  // namespace

DialogBaseUnits BaseUnitsOf(const QFont& font)
{
    // The average over the 52 letters, rounded, is the usual measure of a
    // dialog font's character width.
    static const QString Alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const QFontMetrics metrics(font);
    const int letters = metrics.horizontalAdvance(Alphabet);
    return {(letters / 26 + 1) / 2, metrics.height()};
}

QRect DialogRectToPixels(const DialogRect& rect, DialogBaseUnits units)
{
    const int left = PixelsAcross(rect.x, units);
    const int top = PixelsDown(rect.y, units);
    const int right = PixelsAcross(rect.x + rect.width, units);
    const int bottom = PixelsDown(rect.y + rect.height, units);
    return {left, top, right - left, bottom - top};
}

QSize DialogSizeToPixels(int width, int height, DialogBaseUnits units)
{
    return {PixelsAcross(width, units), PixelsDown(height, units)};
}
