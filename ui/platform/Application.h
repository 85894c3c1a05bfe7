// The application object's share of the platform: the main window, the
// title every message box carries, and the window a new dialog is modal to.
#pragma once

#include <QString>

class QWidget;

class Application {
public:
    Application();
    virtual ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // The start-up routine. Returning false ends the process at once.
    virtual bool InitInstance() = 0;

    // The one application object, or null before it exists.
    static Application* Instance();

    QString m_lpCmdLine;            // the arguments after the program name, joined by blanks
    QWidget* m_pMainWnd = nullptr;  // set by start-up while the main dialog runs
    int m_nExitCode = 0;            // the process's exit status once start-up has returned
};

// The executable's file name without its extension.
QString ApplicationTitle();

// The window a new modal dialog or message box belongs to: the dialog that
// is modal now, else the active window; null when there is neither.
QWidget* OwnerWindow();
