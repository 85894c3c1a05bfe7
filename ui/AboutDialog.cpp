// About box.
#include "ui/AboutDialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

#include "res/AppIcon.h"
#include "ui/WindowTitle.h"

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(tr("About Tessaro"));
    // CustomizeWindowHint drops the default title bar buttons, so only those listed here appear.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("icon"));
    const int side = style()->pixelMetric(QStyle::PM_LargeIconSize);
    icon->setPixmap(AppIcon().pixmap(side, side));
    icon->setAlignment(Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    for (const QString& text :
         {tr("Tessaro Version 1.2"), tr("Copyright (C) The Tessaro developers"), tr("Contact: see the README")}) {
        auto* label = new QLabel(text, this);
        // Without this, QLabel guesses the format and could read a text with tags as rich text.
        label->setTextFormat(Qt::PlainText);
        texts->addWidget(label);
    }
    // Takes up spare height below the labels, so they stay together at the top.
    texts->addStretch();

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, Qt::Vertical, this);
    buttons->setObjectName(QStringLiteral("buttons"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* row = new QHBoxLayout;
    row->addWidget(icon);
    row->addLayout(texts);
    row->addSpacing(fontMetrics().averageCharWidth() * 2);
    row->addWidget(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    // In a vertical layout a strut sets a minimum width, here one taken from the title. The title
    // must therefore be set before this line.
    layout->addStrut(WidthForTitle(windowTitle()));
    // Holds the dialog at its size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}
