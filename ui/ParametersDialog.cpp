// "Filtering parameters" dialog.
#include "ui/ParametersDialog.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "filter/ParameterText.h"
#include "ui/DigitsOnlyFilter.h"
#include "ui/WarningBox.h"
#include "ui/WindowTitle.h"

namespace {

// Only this much of a field's text is read.
constexpr int FieldTextLimit = 31;

const QString FieldToolTip =
    QStringLiteral("Apply keeps this value for the next Load Image; Escape or the close box drops what was typed.");

QLineEdit* NewField(const char* objectName, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(objectName));
    edit->setToolTip(FieldToolTip);
    new DigitsOnlyFilter(edit);
    // Room for a bound such as -1000; longer text scrolls.
    const int textWidth = edit->fontMetrics().horizontalAdvance(QStringLiteral("-00000"));
    edit->setFixedWidth(textWidth + 2 * edit->fontMetrics().averageCharWidth());
    return edit;
}

// The group is created without a parent. Its form layout moves the labels and fields under it, and
// the dialog takes the group over when the constructor adds it to the dialog's layout.
QGroupBox* NewGroup(const QString& title, const char* objectName, QLabel* firstLabel, QLineEdit* first,
                    QLabel* secondLabel, QLineEdit* second)
{
    auto* group = new QGroupBox(title);
    group->setObjectName(QLatin1String(objectName));
    group->setAlignment(Qt::AlignHCenter);
    auto* form = new QFormLayout(group);
    form->addRow(firstLabel, first);
    form->addRow(secondLabel, second);
    return group;
}

}  // namespace

// The order of fields_ matters: accept checks the fields in it, and the groups and tab order below
// pick them by index. Each entry ties an edit to a member of FilterParameters through a member
// pointer, so accept and ShowHeld can be plain loops.
ParametersDialog::ParametersDialog(const FilterParameters& start, QWidget* parent)
    : QDialog(parent), held_(start),
      fields_{{{NewField("lumaCenter", this), &FilterParameters::lumaCenter, LumaParameterRange},
               {NewField("lumaExtent", this), &FilterParameters::lumaExtent, LumaParameterRange},
               {NewField("varianceThreshold", this), &FilterParameters::varianceThreshold, VarianceParameterRange},
               {NewField("varianceExtent", this), &FilterParameters::varianceExtent, VarianceParameterRange}}}
{
    setWindowTitle(tr("Filtering parameters"));
    // A small title bar with a close box only.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);

    auto* defaults = new QPushButton(tr("Defaults"), this);
    defaults->setObjectName(QStringLiteral("defaults"));
    auto* apply = new QPushButton(tr("Apply"), this);
    apply->setObjectName(QStringLiteral("apply"));
    // Push buttons in a QDialog are auto-default unless told otherwise, and one of them would then
    // be drawn as the default; keyPressEvent settles what Enter does instead.
    for (QPushButton* button : {defaults, apply})
        button->setAutoDefault(false);

    // One column of fields through both groups.
    QLabel* labels[] = {new QLabel(tr("Filter center")), new QLabel(tr("Filter extent")),
                        new QLabel(tr("Filter threshold")), new QLabel(tr("Filter extent"))};
    // Each group has a form layout of its own, which sizes its label column by itself. Giving all
    // four labels the width of the widest lines the two columns up.
    int labelWidth = 0;
    for (QLabel* label : labels)
        labelWidth = std::max(labelWidth, label->sizeHint().width());
    for (QLabel* label : labels)
        label->setMinimumWidth(labelWidth);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(NewGroup(tr("Luminance"), "luminance", labels[0], fields_[0].edit, labels[1], fields_[1].edit));
    layout->addWidget(NewGroup(tr("Variance"), "variance", labels[2], fields_[2].edit, labels[3], fields_[3].edit));
    layout->addWidget(defaults);
    layout->addWidget(apply);
    // In a vertical box a strut sets a minimum width, here one that suits the title.
    layout->addStrut(WidthForTitle(windowTitle()));
    layout->setSizeConstraint(QLayout::SetFixedSize);

    setTabOrder(fields_[0].edit, fields_[1].edit);
    setTabOrder(fields_[1].edit, fields_[2].edit);
    setTabOrder(fields_[2].edit, fields_[3].edit);
    setTabOrder(fields_[3].edit, defaults);
    setTabOrder(defaults, apply);
    fields_[0].edit->setFocus();

    connect(defaults, &QPushButton::clicked, this, &ParametersDialog::RestoreDefaults);
    connect(apply, &QPushButton::clicked, this, &ParametersDialog::accept);
    ShowHeld();
}

void ParametersDialog::accept()
{
    for (const Field& field : fields_) {
        const auto parsed = ParseParameterInteger(field.edit->text().left(FieldTextLimit).toStdString());
        // Stored before the range check, so a number out of range replaces the held one and is
        // handed over even if the dialog is then closed with Escape. Text that does not parse
        // leaves the held value alone: if that happens in the third field, the first two are
        // already stored and the last two keep their old values.
        if (parsed)
            held_.*field.value = *parsed;
        // The test of parsed comes first, since an empty result must not be dereferenced.
        if (!parsed || !field.range.Contains(*parsed)) {
            ShowWarningBox(this, parsed ? QString::fromStdString(OutOfRangeText(field.range))
                                        : QString::fromUtf8(NotAnIntegerMessage));
            field.edit->setFocus(Qt::OtherFocusReason);
            // Selected, so that typing replaces the rejected text.
            field.edit->selectAll();
            return;
        }
    }
    QDialog::accept();
}

void ParametersDialog::RestoreDefaults()
{
    // Takes effect without Apply: closing the dialog with Escape afterwards still hands over the
    // defaults.
    held_ = DefaultFilterParams;
    ShowHeld();
}

void ParametersDialog::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // The keypad's Enter arrives with KeypadModifier set, so that counts as unmodified too. Enter
    // with Shift or Ctrl goes to QDialog, as does Escape, which rejects the dialog there.
    const bool plain = event->modifiers() == Qt::NoModifier ||
                       (event->modifiers() == Qt::KeypadModifier && event->key() == Qt::Key_Enter);
    if (!enter || !plain) {
        QDialog::keyPressEvent(event);
        return;
    }
    // With no focused widget the cast gives null, so Enter applies just as it does from a field.
    if (auto* button = qobject_cast<QPushButton*>(focusWidget()))
        button->click();
    else
        accept();
}

// Values out of range are shown as they are.
void ParametersDialog::ShowHeld()
{
    for (const Field& field : fields_)
        field.edit->setText(QString::number(held_.*field.value));
}
