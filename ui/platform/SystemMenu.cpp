// System menu.
#include "ui/platform/SystemMenu.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

// Builds a popup menu of window commands and hands the ID of a chosen item to dispatch. Each
// action carries its ID as data, by which ItemFor finds it again, and the enabled states are
// refreshed whenever the menu is about to show. Items appended later follow Close and take the
// same path.
SystemMenu::SystemMenu(QWidget* window, bool minimizeBox, std::function<void(unsigned)> dispatch)
    : window_(window), menu_(new QMenu(window)), minimizeBox_(minimizeBox), dispatch_(std::move(dispatch))
{
    menu_->setObjectName(QStringLiteral("systemMenu"));
    if (minimizeBox_) {
        AppendCommand(SC_RESTORE, QStringLiteral("&Restore"));
        AppendCommand(SC_MOVE, QStringLiteral("&Move"));
        AppendCommand(SC_SIZE, QStringLiteral("&Size"));
        AppendCommand(SC_MINIMIZE, QStringLiteral("Mi&nimize"));
        AppendCommand(SC_MAXIMIZE, QStringLiteral("Ma&ximize"));
    } else {
        // The other window commands are left out here, so ItemFor returns null for them and
        // UpdateItems passes over them.
        AppendCommand(SC_MOVE, QStringLiteral("&Move"));
    }
    AppendSeparator();
    // The text after the tab is only displayed as the shortcut; it binds no key.
    AppendCommand(SC_CLOSE, QStringLiteral("&Close\tAlt+F4"));
    // The lambda captures this, so the object must stay at one address while the menu lives;
    // TemplateDialog holds it by pointer.
    QObject::connect(menu_, &QMenu::aboutToShow, menu_, [this] { UpdateItems(); });
}

void SystemMenu::AppendSeparator()
{
    menu_->addSeparator();
}

void SystemMenu::AppendItem(unsigned commandId, const QString& text)
{
    AppendCommand(commandId, text);
}

void SystemMenu::Open(const QPoint& globalPos)
{
    menu_->popup(globalPos);
}

QAction* SystemMenu::ItemFor(unsigned commandId) const
{
    for (QAction* action : menu_->actions()) {
        // A separator has no data and would read as ID 0, hence the check. Of items sharing an ID,
        // the first is found.
        if (!action->isSeparator() && action->data().toUInt() == commandId)
            return action;
    }
    return nullptr;
}

void SystemMenu::AppendCommand(unsigned commandId, const QString& text)
{
    QAction* action = menu_->addAction(text);
    action->setData(commandId);
    QObject::connect(action, &QAction::triggered, menu_, [this, commandId] { dispatch_(commandId); });
}

// A fixed-size dialog cannot be sized or maximised; the rest follows the
// window's state.
void SystemMenu::UpdateItems()
{
    const bool minimized = window_->isMinimized();
    const auto enable = [this](unsigned id, bool on) {
        if (QAction* action = ItemFor(id))
            action->setEnabled(on);
    };
    enable(SC_RESTORE, minimized);
    enable(SC_MOVE, !minimized);
    enable(SC_SIZE, false);
    enable(SC_MINIMIZE, minimizeBox_ && !minimized);
    enable(SC_MAXIMIZE, false);
}
