// Digits-only typing.
#include "ui/DigitsOnlyFilter.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <algorithm>

namespace {

// Control characters (Backspace, Tab, the Ctrl shortcuts) are not typing.
bool TypedDigitsOnly(const QString& text)
{
    // Empty text passes, which lets arrow keys through; a space is printable and is refused.
    return std::all_of(text.begin(), text.end(), [](QChar c) { return !c.isPrint() || (c >= u'0' && c <= u'9'); });
}

}  // namespace

DigitsOnlyFilter::DigitsOnlyFilter(QLineEdit* edit) : QObject(edit)
{
    edit->installEventFilter(this);
}

// Returning true swallows the event before the edit sees it. One wrong character refuses the whole
// text: "12a" adds nothing.
bool DigitsOnlyFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress)
        return !TypedDigitsOnly(static_cast<QKeyEvent*>(event)->text());
    // Input methods bypass key presses; text still being composed has an empty commit string and
    // passes.
    if (event->type() == QEvent::InputMethod)
        return !TypedDigitsOnly(static_cast<QInputMethodEvent*>(event)->commitString());
    return QObject::eventFilter(watched, event);
}
