// The name an output gets by default: "Tessaro_" and the input's file name,
// as tessaro-cli names it.
#pragma once

#include <QString>

QString OutputFileName(const QString& inputPath);
