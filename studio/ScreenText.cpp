// The measurement's line.
#include "studio/ScreenText.h"

#include <QStringList>
#include <cmath>

// Turns a screen estimate into one line of text, in lines per inch when dpi is positive and
// otherwise as a period in pixels, leaving out the angles when there are none.
QString ScreenText(const ScreenEstimate& estimate, double dpi)
{
    if (!estimate.found)
        return QStringLiteral("no screen found");
    QStringList angles;
    for (const double angle : estimate.angles)
        angles << QString::number(std::lround(angle));
    const QString anglesText =
        angles.isEmpty() ? QString() : QStringLiteral(", angles %1\u00b0").arg(angles.join(u'/'));
    // A period of 4 pixels at 600 dpi gives 600 / 4 = 150 lpi.
    if (dpi > 0)
        return QStringLiteral("screen %1 lpi at %2 dpi%3")
            .arg(std::lround(dpi / estimate.period))
            .arg(std::lround(dpi))
            .arg(anglesText);
    return QStringLiteral("screen period %1 px%2").arg(estimate.period, 0, 'f', 1).arg(anglesText);
}
