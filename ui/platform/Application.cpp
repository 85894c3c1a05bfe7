// Application object, title and owner window.
#include "ui/platform/Application.h"

#include <QApplication>
#include <QFileInfo>
#include <QWidget>

namespace {

// Keeps the most recently constructed Application reachable through a global pointer, and reads
// the title and dialog owner from Qt afresh on each call.
Application* theInstance = nullptr;

}  // namespace

Application::Application()
{
    theInstance = this;
}

Application::~Application()
{
    // A later instance may have taken the pointer; it must then stay.
    if (theInstance == this)
        theInstance = nullptr;
}

Application* Application::Instance()
{
    return theInstance;
}

QString ApplicationTitle()
{
    // Only the last suffix is cut: "app.v2.exe" gives "app.v2".
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

QWidget* OwnerWindow()
{
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    return QApplication::activeWindow();
}
