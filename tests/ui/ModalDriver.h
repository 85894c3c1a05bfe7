// Answers modal dialogs while a test's call runs, so a test drives the
// dialogs a handler opens the way a user would. Each queued action takes the
// next modal window to open. A watchdog fails the test and ends every dialog
// when a window stays open too long or an awaited one never opens, so a test
// never hangs.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <deque>
#include <functional>

class QWidget;

class ModalDriver : public QObject {
public:
    explicit ModalDriver(int timeoutMs = 30000);
    ~ModalDriver() override;

    // The next modal window to open is given to action, from the event loop.
    void Then(std::function<void(QWidget*)> action);

    // True when every queued action has run and the watchdog never fired.
    bool Finished() const { return actions_.empty() && !timedOut_; }

    // Titles of the modal windows seen, in the order they opened.
    QStringList seen;

private:
    void Poll();
    void EndAllDialogs();

    QTimer timer_;
    QElapsedTimer clock_;
    int timeoutMs_;
    bool timedOut_ = false;
    std::deque<std::function<void(QWidget*)>> actions_;
    QList<QPointer<QWidget>> handled_;
};

// Top-level windows still shown; a test leaves none behind.
QStringList VisibleTopLevels();

// Ends every dialog and closes every shown window, after a failed test.
void CloseAllTopLevels();

// For a test's cleanup(): fails the test when it left a top-level window
// shown, and closes them all.
void CloseWindowsLeftOpen();
