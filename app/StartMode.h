// How the process was started: by a user, or by the system for an
// automation client, told apart by switch words on the command line.
#pragma once

#include <QString>
#include <QStringList>

enum class StartMode { User, Automation };

// The arguments after the program name, joined by blanks: the command line
// that the switch tests search.
QString CommandLineText(const QStringList& arguments);

// True when word stands right behind a "-" or "/" anywhere in the command
// line, in exactly that case; what follows the word does not matter.
bool CommandLineHasSwitch(const QString& commandLine, const QString& word);

// "Embedding" is tested first, then "Automation".
StartMode StartModeOf(const QString& commandLine);
