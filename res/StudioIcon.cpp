// Tessaro Studio's icon, from the Qt resources of res/icons.
#include "res/StudioIcon.h"

QIcon StudioIcon()
{
    QIcon icon;
    for (const int size : {64, 32, 16})
        icon.addFile(QStringLiteral(":/icons/tessaro-studio-%1.png").arg(size), QSize(size, size));
    return icon;
}
