// A window's own system menu: the usual window commands, then whatever the
// dialog appends. X11 window managers keep their title-bar menu to
// themselves, so dialogs carry this one, opened with Alt+Space or a right
// click, and each item sends its command ID to the dialog's OnSysCommand.
#pragma once

#include <QString>
#include <functional>

class QAction;
class QMenu;
class QPoint;
class QWidget;

// The window commands, as the platform numbers them. Only the upper twelve
// bits of a command ID name it; the low four are the platform's.
enum SystemCommand : unsigned {
    SC_SIZE = 0xF000,
    SC_MOVE = 0xF010,
    SC_MINIMIZE = 0xF020,
    SC_MAXIMIZE = 0xF030,
    SC_CLOSE = 0xF060,
    SC_RESTORE = 0xF120,
};

class SystemMenu {
public:
    // window owns the menu; dispatch receives the command ID of each item chosen.
    SystemMenu(QWidget* window, bool minimizeBox, std::function<void(unsigned)> dispatch);

    void AppendSeparator();
    void AppendItem(unsigned commandId, const QString& text);

    // Shows the menu without waiting for a choice.
    void Open(const QPoint& globalPos);

    QMenu* Menu() const { return menu_; }
    QAction* ItemFor(unsigned commandId) const;  // null when there is none

private:
    void AppendCommand(unsigned commandId, const QString& text);
    void UpdateItems();

    QWidget* window_;
    QMenu* menu_;
    bool minimizeBox_;
    std::function<void(unsigned)> dispatch_;
};
