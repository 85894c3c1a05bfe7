// Lets typing put nothing but the digits 0 to 9 into a line edit. Text set
// or pasted in other ways still gets in, and is checked where it is read.
#pragma once

#include <QObject>

class QLineEdit;

class DigitsOnlyFilter : public QObject {
    Q_OBJECT

public:
    // Filters edit's typing for as long as edit lives.
    explicit DigitsOnlyFilter(QLineEdit* edit);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
