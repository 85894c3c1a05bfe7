// System metrics from the application style.
#include "ui/platform/SystemMetrics.h"

#include <QApplication>
#include <QStyle>

QSize SystemIconSize()
{
    const int side = QApplication::style()->pixelMetric(QStyle::PM_LargeIconSize);
    return {side, side};
}
