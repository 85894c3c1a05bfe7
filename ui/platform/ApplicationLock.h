// The application lock: the count of live automation objects, which keeps a
// process started for automation clients alive, and whether the user
// controls the process.
#pragma once

class QWidget;

// Start-up clears user control when the system started the process for an
// automation client; it is set otherwise.
void SetUserControl(bool userControl);
bool UserControl();

void LockApp();
// When the count drops to zero in a process not under the user's control,
// the user takes control, and the main window is destroyed if it is enabled
// (no modal dialog or message box over it), which ends start-up's modal run.
// A disabled main window stays, as a normal, user-controlled dialog.
void UnlockApp();
int AppLockCount();

// Enabled, and not blocked by another modal window.
bool IsWindowEnabled(const QWidget* window);
