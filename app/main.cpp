// Tessaro: the desktop tool. The process lives exactly as long as its main
// dialog.
#include <QApplication>
#include <QFileInfo>
#include <cstdio>

#include "app/DisplayCheck.h"
#include "app/Information.h"
#include "app/StartMode.h"
#include "app/StartUp.h"
#include "files/SignalCleanup.h"
#include "res/Version.h"

int main(int argc, char** argv)
{
    const QStringList arguments = [&] {
        QStringList list;
        for (int i = 0; i < argc; ++i)
            list << QString::fromLocal8Bit(argv[i]);
        return list;
    }();
    // Asked for, usage and version need neither a display nor a bus.
    if (AsksForInformation(arguments.mid(1))) {
        QCoreApplication application(argc, argv);
        std::fputs(InformationText(arguments.mid(1)).toLocal8Bit().constData(), stdout);
        return 0;
    }
    const QString missing = MissingDisplay(arguments, QProcessEnvironment::systemEnvironment());
    if (!missing.isEmpty()) {
        std::fprintf(stderr,
                     "%s: no display to show the dialog on: %s. A process started by the session bus has the "
                     "bus's environment; a desktop session passes its display with "
                     "\"dbus-update-activation-environment DISPLAY XAUTHORITY WAYLAND_DISPLAY\".\n",
                     qPrintable(QFileInfo(arguments.value(0)).completeBaseName()), qPrintable(missing));
        return 1;
    }

    // Ended by SIGINT or SIGTERM mid-job, the tool removes the hidden file
    // of its unfinished output.
    files::RemoveUnfinishedFilesOnSignals();
    QApplication application(argc, argv);
    // The dialog's own run decides when the process ends, even while hidden.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationVersion(QStringLiteral(TESSARO_VERSION_TEXT));
    QGuiApplication::setDesktopFileName(QStringLiteral("tessaro"));
    return RunTessaro(CommandLineText(QCoreApplication::arguments()));
}
