// Modal dialog driver.
#include "tests/ui/ModalDriver.h"

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QWidget>

ModalDriver::ModalDriver(int timeoutMs) : timeoutMs_(timeoutMs)
{
    timer_.setInterval(10);
    connect(&timer_, &QTimer::timeout, this, [this] { Poll(); });
    timer_.start();
    clock_.start();
}

ModalDriver::~ModalDriver() = default;

void ModalDriver::Then(std::function<void(QWidget*)> action)
{
    actions_.push_back(std::move(action));
    clock_.restart();
}

void ModalDriver::Poll()
{
    // The clock restarts on each Then(), on each new modal window and after each action, so the
    // limit bounds a stretch without progress, not the whole test.
    if (clock_.elapsed() > timeoutMs_) {
        // The failure is reported once, but the dialogs are ended again on later ticks past the
        // limit, which catches one opened meanwhile.
        if (!timedOut_) {
            timedOut_ = true;
            QTest::qFail(qPrintable(QStringLiteral("watchdog: dialogs still open after %1 ms: %2")
                                        .arg(timeoutMs_)
                                        .arg(VisibleTopLevels().join(QStringLiteral(", ")))),
                         __FILE__, __LINE__);
        }
        EndAllDialogs();
        return;
    }

    QWidget* modal = QApplication::activeModalWidget();
    // A modal window stays active over many ticks; handled_ keeps it from using up a second
    // action. A destroyed window's QPointer turns null, so a new window at the same address still
    // counts as new.
    if (!modal || !modal->isVisible() || handled_.contains(modal))
        return;
    handled_.append(modal);
    seen.append(modal->windowTitle());
    clock_.restart();
    if (actions_.empty()) {
        QTest::qFail(qPrintable(QStringLiteral("unexpected dialog: ") + modal->windowTitle()), __FILE__, __LINE__);
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->done(QDialog::Rejected);
        return;
    }
    auto action = std::move(actions_.front());
    actions_.pop_front();
    // Queued, so that dialogs the action opens in turn are polled too.
    QMetaObject::invokeMethod(
        this,
        [this, action = std::move(action), window = QPointer<QWidget>(modal)] {
            if (window)
                action(window);
            // An action that failed leaves its dialogs open: end them now
            // rather than wait for the watchdog.
            if (QTest::currentTestFailed())
                EndAllDialogs();
            clock_.restart();
        },
        Qt::QueuedConnection);
}

void ModalDriver::EndAllDialogs()
{
    // With no action waiting, a dialog that opens later is treated as unexpected and rejected.
    actions_.clear();
    CloseAllTopLevels();
}

QStringList VisibleTopLevels()
{
    QStringList titles;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible())
            titles.append(QStringLiteral("%1 \"%2\"").arg(widget->metaObject()->className(), widget->windowTitle()));
    }
    return titles;
}

void CloseAllTopLevels()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // done() makes a running exec() return Rejected; other windows are just hidden.
        if (auto* dialog = qobject_cast<QDialog*>(widget))
            dialog->done(QDialog::Rejected);
        else if (widget->isVisible())
            widget->hide();
    }
}

void CloseWindowsLeftOpen()
{
    // Collected before closing, which would empty the list. The check comes last because a failed
    // QVERIFY2 returns at once and would leave the windows open.
    const QStringList left = VisibleTopLevels();
    CloseAllTopLevels();
    QVERIFY2(left.isEmpty(), qPrintable(left.join(u'\n')));
}
