// Application lock.
#include "ui/platform/ApplicationLock.h"

#include <QApplication>
#include <QWidget>

#include "ui/platform/Application.h"
#include "ui/platform/TemplateDialog.h"

namespace {

// Counts locks in process-wide state and ends the main window when the last one goes without user
// control, so SetUserControl(false) has to come before that final UnlockApp.
int lockCount = 0;
bool userControl = true;

}  // namespace

void SetUserControl(bool control)
{
    userControl = control;
}

bool UserControl()
{
    return userControl;
}

void LockApp()
{
    ++lockCount;
}

void UnlockApp()
{
    if (--lockCount != 0 || userControl)
        return;
    // Set before the window checks, so the user gains control even if a disabled window stays, and
    // a later drop to zero closes nothing.
    userControl = true;
    Application* app = Application::Instance();
    QWidget* mainWindow = app ? app->m_pMainWnd : nullptr;
    if (!mainWindow || !IsWindowEnabled(mainWindow))
        return;
    // DestroyWindow ends the modal run with -1 directly, whereas close() would leave the decision
    // to OnClose.
    if (auto* dialog = qobject_cast<TemplateDialog*>(mainWindow))
        dialog->DestroyWindow();
    else
        mainWindow->close();
}

int AppLockCount()
{
    return lockCount;
}

// Qt blocks the windows under a modal one instead of disabling them.
bool IsWindowEnabled(const QWidget* window)
{
    if (!window->isEnabled())
        return false;
    const QWidget* modal = QApplication::activeModalWidget();
    // window() climbs to the top-level window, so a control inside the modal dialog counts as
    // enabled.
    return !modal || modal == window->window();
}
