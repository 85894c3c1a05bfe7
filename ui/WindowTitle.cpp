// Room for a window's title.
#include "ui/WindowTitle.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QString>

int WidthForTitle(const QString& title)
{
    const QFontMetrics metrics(QFontDatabase::systemFont(QFontDatabase::TitleFont));
    // An icon, a button or two and the borders, each about a line high.
    constexpr int ButtonsAndBorders = 3;
    return metrics.horizontalAdvance(title) + ButtonsAndBorders * metrics.height();
}
