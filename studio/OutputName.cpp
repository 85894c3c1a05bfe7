// Output names.
#include "studio/OutputName.h"

#include <QFileInfo>

// Drops the input's folder: scans/a.png gives Tessaro_a.png.
QString OutputFileName(const QString& inputPath)
{
    return QStringLiteral("Tessaro_") + QFileInfo(inputPath).fileName();
}
