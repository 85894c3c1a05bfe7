// The tool's warning: the text, a warning icon and one OK button, with the
// application's name as caption.
#pragma once

class QString;
class QWidget;

// Modal over parent; returns when the user has read it.
void ShowWarningBox(QWidget* parent, const QString& text);
