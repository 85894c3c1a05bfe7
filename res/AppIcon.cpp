// The tool's icon, from the Qt resources of res/icons.
#include "res/AppIcon.h"

QIcon AppIcon()
{
    QIcon icon;
    icon.addFile(QStringLiteral(":/icons/tessaro-32.png"), QSize(32, 32));
    icon.addFile(QStringLiteral(":/icons/tessaro-16.png"), QSize(16, 16));
    return icon;
}
