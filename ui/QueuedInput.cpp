// Dropping queued input.
#include "ui/QueuedInput.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace {

bool IsInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::Close: return true;
    default: return false;
    }
}

class InputDropper : public QObject {
public:
    explicit InputDropper(QWidget& window) : window_(window) {}

    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        // True stops the event before its receiver sees it; false lets it through.
        return IsInput(event->type()) && AimedAtWindow(receiver);
    }

private:
    // The window system hands input to the window's QWindow first; posted
    // input goes to widgets, shortcuts to their QShortcut.
    bool AimedAtWindow(QObject* receiver) const
    {
        // The nearest widget or QWindow up the parent chain decides. A QShortcut is neither, so
        // the search goes on to its parent. A dialog opened over the window is its own window(),
        // so its input is kept although it is a child.
        for (QObject* object = receiver; object; object = object->parent()) {
            if (auto* widget = qobject_cast<QWidget*>(object))
                return widget->window() == &window_;
            if (auto* window = qobject_cast<QWindow*>(object))
                return window == window_.windowHandle();
        }
        return false;
    }

    QWidget& window_;
};

}  // namespace

void DropQueuedInput(QWidget& window)
{
    InputDropper dropper(window);
    // A filter on the application sees events before their receivers do, so it has to be in place
    // before the queue is run.
    QCoreApplication::instance()->installEventFilter(&dropper);
    // Until nothing is left: the window system's events come in two steps.
    constexpr int MaxMilliseconds = 100;
    // AllEvents includes user input, which must be delivered in order to be dropped. The call
    // returns once nothing is pending or about 100 ms have passed. Timers and other handlers run
    // inside it, so callers must be ready for re-entry.
    QCoreApplication::processEvents(QEventLoop::AllEvents, MaxMilliseconds);
    QCoreApplication::instance()->removeEventFilter(&dropper);
}
