// Warning message box.
#include "ui/platform/MessageBox.h"

#include <QMessageBox>

#include "ui/platform/Application.h"

// Blocks until the box is dismissed; plain text format shows markup characters in text literally.
void ShowWarningBox(const QString& text)
{
    QMessageBox box(QMessageBox::Warning, ApplicationTitle(), text, QMessageBox::Ok, OwnerWindow());
    box.setTextFormat(Qt::PlainText);
    box.exec();
}
