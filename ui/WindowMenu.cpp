// Window menu.
#include "ui/WindowMenu.h"

#include <QShortcut>
#include <QWindow>

// Builds the menu once, ties its working entries straight to the window, and opens it from a
// shortcut or the window's context-menu signal. Both ways go through popup, which emits
// aboutToShow, so EnableForState matches the entries to the window's state just before they are
// seen. The window is the menu's QObject parent and deletes it.
WindowMenu::WindowMenu(QWidget* window) : QMenu(window), window_(window)
{
    setObjectName(QStringLiteral("windowMenu"));
    restore_ = addAction(tr("&Restore"), window, &QWidget::showNormal);
    move_ = addAction(tr("&Move"), window, [window] {
        // windowHandle is null until the window has a native counterpart.
        if (window->windowHandle())
            window->windowHandle()->startSystemMove();
    });
    addAction(tr("&Size"))->setEnabled(false);
    minimize_ = addAction(tr("Mi&nimize"), window, &QWidget::showMinimized);
    minimize_->setVisible(window->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    addAction(tr("Ma&ximize"))->setEnabled(false);
    addSeparator();
    addAction(tr("&Close\tAlt+F4"), window, &QWidget::close);
    connect(this, &QMenu::aboutToShow, this, &WindowMenu::EnableForState);

    auto* shortcut = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Space), window);
    // popup takes screen coordinates, hence the mapping.
    connect(shortcut, &QShortcut::activated, this, [this] { popup(window_->mapToGlobal(QPoint(0, 0))); });
    // Children pass on the right clicks they do not use.
    window->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(window, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { popup(window_->mapToGlobal(at)); });
}

void WindowMenu::EnableForState()
{
    const bool minimized = window_->isMinimized();
    restore_->setEnabled(minimized);
    move_->setEnabled(!minimized);
    minimize_->setEnabled(!minimized);
}
