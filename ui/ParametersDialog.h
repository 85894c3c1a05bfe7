// The "Filtering parameters" dialog: the four filter parameters in four
// fields, checked against their ranges by "Apply" and reset by "Defaults".
// It holds the values; whoever ran it takes Parameters() afterwards, however
// it was closed. Escape and the close box drop text typed since the last
// "Apply" or "Defaults".
//
// Widgets by objectName: the fields "lumaCenter", "lumaExtent",
// "varianceThreshold" and "varianceExtent", in the groups "luminance" and
// "variance"; the buttons "defaults" and "apply".
#pragma once

#include <QDialog>
#include <array>

#include "filter/FilterParams.h"

class QLineEdit;

class ParametersDialog : public QDialog {
    Q_OBJECT

public:
    explicit ParametersDialog(const FilterParameters& start, QWidget* parent = nullptr);

    const FilterParameters& Parameters() const { return held_; }

    // "Apply": takes the fields in order and stops at the first that is not
    // an integer in its range, with a warning and the focus on that field.
    // The fields before it are taken, and a value out of range is held too.
    void accept() override;
    // "Defaults": holds and shows 170, 80, 5, 8; typed text is dropped.
    void RestoreDefaults();

protected:
    // Enter presses the focused button, or "Apply" from a field; no button is
    // drawn as the default one.
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Field {
        QLineEdit* edit;
        std::int32_t FilterParameters::*value;
        ParameterRange range;
    };

    void ShowHeld();

    FilterParameters held_;
    std::array<Field, 4> fields_;
};
