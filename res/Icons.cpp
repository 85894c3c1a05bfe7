// The program's icons, from the Qt resources of res/icons.
#include "res/Resource.h"
#include "ui/platform/ResourceLookup.h"

QIcon LoadIconResource(int id)
{
    if (id != IDR_MAINFRAME)
        return {};
    QIcon icon;
    icon.addFile(QStringLiteral(":/icons/tessaro-32.png"), QSize(32, 32));
    icon.addFile(QStringLiteral(":/icons/tessaro-16.png"), QSize(16, 16));
    return icon;
}
