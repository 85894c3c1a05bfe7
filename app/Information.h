// What "Tessaro --help" and "Tessaro --version" print instead of starting.
#pragma once

#include <QString>
#include <QStringList>

// True when the arguments after the program's name hold "--help" or
// "--version", whatever else they hold.
bool AsksForInformation(const QStringList& arguments);

// Usage for "--help", else the version. Needs the application object, for
// the paths it names.
QString InformationText(const QStringList& arguments);
