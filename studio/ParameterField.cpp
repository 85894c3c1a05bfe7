// Live parameter fields.
#include "studio/ParameterField.h"

#include <QKeyEvent>
#include <algorithm>

#include "filter/ParameterText.h"
#include "ui/DigitsOnlyFilter.h"

namespace {

// As in the dialog: only this much of a field's text is read.
constexpr int FieldTextLimit = 31;

}  // namespace

ParameterField::ParameterField(ParameterRange range, std::int32_t value, QWidget* parent)
    : QLineEdit(parent), range_(range), value_(value)
{
    new DigitsOnlyFilter(this);
    const int textWidth = fontMetrics().horizontalAdvance(QStringLiteral("-00000"));
    setFixedWidth(textWidth + 2 * fontMetrics().averageCharWidth());
    setText(QString::number(value));
    // textEdited comes only from the user's edits, not from setText(). That keeps SetValue() from
    // emitting ValueTaken, and it is why keyPressEvent() has to call Take() itself.
    connect(this, &QLineEdit::textEdited, this, &ParameterField::Take);
}

void ParameterField::SetValue(std::int32_t value)
{
    value_ = value;
    setText(QString::number(value));
    SetProblem({});
}

void ParameterField::Take(const QString& text)
{
    const auto parsed = ParseParameterInteger(text.left(FieldTextLimit).toStdString());
    if (!parsed) {
        SetProblem(QString::fromUtf8(NotAnIntegerMessage));
        return;
    }
    if (!range_.Contains(*parsed)) {
        SetProblem(QString::fromStdString(OutOfRangeText(range_)));
        return;
    }
    // Cleared before ValueTaken goes out, so its receivers see no stale problem. A text that gives
    // the value already held clears the problem without ValueTaken.
    SetProblem({});
    if (*parsed != value_) {
        value_ = *parsed;
        emit ValueTaken(value_);
    }
}

void ParameterField::SetProblem(const QString& problem)
{
    // Typing on with the same problem emits nothing more.
    if (problem == problem_)
        return;
    problem_ = problem;
    emit ProblemChanged(problem_);
}

void ParameterField::keyPressEvent(QKeyEvent* event)
{
    int step = 0;
    switch (event->key()) {
    case Qt::Key_Up: step = 1; break;
    case Qt::Key_Down: step = -1; break;
    case Qt::Key_PageUp: step = 10; break;
    case Qt::Key_PageDown: step = -10; break;
    default: QLineEdit::keyPressEvent(event); return;
    }
    // Steps from the last value taken, not from the text on view: with 12 taken and a rejected
    // text showing, Up gives 13. The ends of the range hold: Page Down from 8 with a lowest of 0
    // gives 0.
    const std::int32_t stepped = std::clamp(value_ + step, range_.lowest, range_.highest);
    setText(QString::number(stepped));
    Take(text());
}
