// A window's own menu of window commands (Restore, Move, Size, Minimize,
// Maximize, Close), to which its owner appends items of its own. X11 window
// managers keep their title-bar menu to themselves, so the window carries
// this one: Alt+Space opens it at the window's corner, a right click where
// the pointer is.
#pragma once

#include <QMenu>

class WindowMenu : public QMenu {
    Q_OBJECT

public:
    // Belongs to window, a fixed-size one: Size and Maximize stay disabled,
    // Minimize is there only with a minimize button.
    explicit WindowMenu(QWidget* window);

private:
    void EnableForState();

    QWidget* window_;
    QAction* restore_;
    QAction* move_;
    QAction* minimize_;
};
