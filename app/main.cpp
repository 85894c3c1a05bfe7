// Tessaro: the desktop tool. The process lives exactly as long as its main
// dialog.
#include <QApplication>
#include <QFileInfo>
#include <cstdio>

#include "app/DisplayCheck.h"
#include "app/StartMode.h"
#include "app/Tessaro.h"
#include "files/SignalCleanup.h"
#include "res/Version.h"

CTessaroApp theApp;

int main(int argc, char** argv)
{
    const QStringList arguments = [&] {
        QStringList list;
        for (int i = 0; i < argc; ++i)
            list << QString::fromLocal8Bit(argv[i]);
        return list;
    }();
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
    theApp.m_lpCmdLine = CommandLineText(QCoreApplication::arguments());
    theApp.InitInstance();
    return theApp.m_nExitCode;
}
