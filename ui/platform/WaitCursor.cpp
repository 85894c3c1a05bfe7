// Busy cursor.
#include "ui/platform/WaitCursor.h"

#include <QCursor>
#include <QGuiApplication>

// The application's override cursors form a stack, which does the counting.
void BeginWaitCursor()
{
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

void EndWaitCursor()
{
    QGuiApplication::restoreOverrideCursor();
}
