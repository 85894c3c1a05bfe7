// tessaro-studio: the scan before and after, at any zoom, with live
// settings; saves and processes folders with the image job.
#include <QApplication>
#include <QCommandLineParser>
#include <QGuiApplication>

#include "files/SignalCleanup.h"
#include "res/StudioIcon.h"
#include "res/Version.h"
#include "studio/StudioWindow.h"

int main(int argc, char** argv)
{
    // Ended by SIGINT or SIGTERM while saving, the tool removes the hidden
    // file of its unfinished output.
    files::RemoveUnfinishedFilesOnSignals();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tessaro-studio"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tessaro Studio"));
    QApplication::setApplicationVersion(QStringLiteral(TESSARO_VERSION_TEXT));
    QGuiApplication::setDesktopFileName(QStringLiteral("tessaro-studio"));
    QApplication::setWindowIcon(StudioIcon());

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Shows a scan before and after its halftone screen is removed, and saves it."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("A scan to open (BMP, TIFF, PNG or JPEG)."),
                                 QStringLiteral("[file]"));
    parser.process(application);

    StudioWindow window;
    window.show();
    if (!parser.positionalArguments().isEmpty())
        window.Open(parser.positionalArguments().constFirst());
    return QApplication::exec();
}
