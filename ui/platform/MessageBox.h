// The modal warning: the text, a warning icon and one OK button, with the
// application title as caption.
#pragma once

#include <QString>

void ShowWarningBox(const QString& text);
