// A filter parameter typed into a field and taken as it is typed: digits
// only (as in the "Filtering parameters" dialog), Up and Down step it,
// Page Up and Page Down by ten. A text that is not an integer in the
// field's range is not taken: the field keeps its last value and says why,
// in the dialog's words.
#pragma once

#include <QLineEdit>
#include <cstdint>

#include "filter/FilterParams.h"

class ParameterField : public QLineEdit {
    Q_OBJECT

public:
    ParameterField(ParameterRange range, std::int32_t value, QWidget* parent = nullptr);

    std::int32_t Value() const { return value_; }
    // Shows value, which is taken; no signal.
    void SetValue(std::int32_t value);
    // Why the text is not taken; empty when it is.
    QString Problem() const { return problem_; }

signals:
    // A new value was taken from what was typed.
    void ValueTaken(std::int32_t value);
    // The problem changed (empty: none).
    void ProblemChanged(const QString& problem);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Take(const QString& text);
    void SetProblem(const QString& problem);

    ParameterRange range_;
    std::int32_t value_;
    QString problem_;
};
