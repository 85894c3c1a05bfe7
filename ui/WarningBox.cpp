// Warning box.
#include "ui/WarningBox.h"

#include <QGuiApplication>
#include <QMessageBox>

void ShowWarningBox(QWidget* parent, const QString& text)
{
    // The name defaults to the executable's.
    QMessageBox box(QMessageBox::Warning, QGuiApplication::applicationDisplayName(), text, QMessageBox::Ok, parent);
    // Paths in the text are never markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}
