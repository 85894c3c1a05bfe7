// The session bus's activation file for a bus name,
// $XDG_DATA_HOME/dbus-1/services/<name>.service: what the bus runs when a
// client calls the name and nobody owns it. The bus adds no switch of its
// own and does not search PATH, so the command is the server's absolute
// path with the switch that marks a start for automation.
#pragma once

#include <QString>

QString ActivationFilePath(const QString& busName);

// "[D-BUS Service]", "Name=<busName>" and "Exec=" the quoted server path,
// a blank and startSwitch.
QString ActivationFileText(const QString& busName, const QString& serverPath, const QString& startSwitch);

// Replaces the file, whole or not at all, when its text differs, and then
// has the session bus read its configuration again: the bus notices a
// changed file by itself only a second later, if at all. False when the file
// cannot be written; without a session bus the file is still written.
bool WriteActivationFile(const QString& busName, const QString& text);
