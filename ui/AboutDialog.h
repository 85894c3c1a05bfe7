// The About box, "About Tessaro": the icon, the version and two lines of
// text, and an OK button. OK and Enter accept it; Escape and the close box
// reject it.
//
// Widgets by objectName: "icon" (a label), "buttons" (its QDialogButtonBox).
#pragma once

#include <QDialog>

class AboutDialog : public QDialog {
    Q_OBJECT

public:
    explicit AboutDialog(QWidget* parent = nullptr);
};
