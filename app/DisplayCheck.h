// Whether the desktop tool has a display to show its dialog on, judged from
// the environment before Qt tries one: Qt aborts when its platform finds no
// display. A process that the session bus starts gets the bus's
// environment, which has no display unless the desktop session passed it
// on (dbus-update-activation-environment).
#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// Empty when a display is at hand; else what is missing. arguments are the
// program's, where "-platform NAME" overrides QT_QPA_PLATFORM.
QString MissingDisplay(const QStringList& arguments, const QProcessEnvironment& environment);
