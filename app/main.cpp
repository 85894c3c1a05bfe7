// Tessaro: the desktop tool. The process lives exactly as long as its main
// dialog.
#include <QApplication>

#include "app/Tessaro.h"
#include "res/Version.h"

CTessaroApp theApp;

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    // The dialog's own run decides when the process ends, even while hidden.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationVersion(QStringLiteral(TESSARO_VERSION_TEXT));
    QGuiApplication::setDesktopFileName(QStringLiteral("tessaro"));
    theApp.InitInstance();
    return 0;
}
