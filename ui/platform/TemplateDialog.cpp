// Dialogs built from templates.
#include "ui/platform/TemplateDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCursor>
#include <QEventLoop>
#include <QFontMetrics>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QWindow>
#include <algorithm>

#include "ui/platform/Application.h"
#include "ui/platform/DataExchange.h"
#include "ui/platform/ResourceLookup.h"
#include "ui/platform/SystemMenu.h"
#include "ui/platform/SystemMetrics.h"

namespace {

// Lets typing put nothing but the digits 0 to 9 into an edit field. Text
// set or pasted in other ways still gets in, and is validated where it is
// read.
class DigitsOnlyFilter : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress)
            return !TypedDigitsOnly(static_cast<QKeyEvent*>(event)->text());
        if (event->type() == QEvent::InputMethod)
            return !TypedDigitsOnly(static_cast<QInputMethodEvent*>(event)->commitString());
        return QObject::eventFilter(watched, event);
    }

private:
    // Control characters (Backspace, Tab, the Ctrl shortcuts) are not typing.
    static bool TypedDigitsOnly(const QString& text)
    {
        return std::all_of(text.begin(), text.end(), [](QChar c) { return !c.isPrint() || (c >= u'0' && c <= u'9'); });
    }
};

Qt::WindowFlags WindowFlagsFor(unsigned style)
{
    Qt::WindowFlags flags = Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (style & DialogStyle::ToolWindow)
        flags |= Qt::Tool;
    else if (style & DialogStyle::OwnTaskbarButton)
        flags |= Qt::Window;
    else
        flags |= Qt::Dialog;
    if (style & DialogStyle::SystemMenu)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (style & DialogStyle::MinimizeBox)
        flags |= Qt::WindowMinimizeButtonHint;
    return flags;
}

// The font made smaller in half points, down to 6 points, until text fits
// in width.
QFont FittedFont(QFont font, const QString& text, int width)
{
    constexpr qreal SmallestPointSize = 6;
    while (QFontMetrics(font).horizontalAdvance(text) > width && font.pointSizeF() > SmallestPointSize)
        font.setPointSizeF(font.pointSizeF() - 0.5);
    return font;
}

QFont FontOf(const DialogTemplate& dialogTemplate)
{
    QFont font(QString::fromStdString(dialogTemplate.fontFamily), dialogTemplate.fontPointSize);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

}  // namespace

TemplateDialog::TemplateDialog(int templateId, QWidget* parent)
    : QDialog(parent), template_(LoadDialogTemplate(templateId))
{
    if (!template_)
        return;
    setWindowFlags(WindowFlagsFor(template_->style));
    setWindowTitle(QString::fromStdString(template_->caption));
    setFont(FontOf(*template_));
    units_ = BaseUnitsOf(font());
    setFixedSize(DialogSizeToPixels(template_->width, template_->height, units_));
    CreateControls(*template_);

    if (template_->style & DialogStyle::SystemMenu) {
        systemMenu_ = std::make_unique<SystemMenu>(this, (template_->style & DialogStyle::MinimizeBox) != 0,
                                                   [this](unsigned id) { OnSysCommand(id, 0); });
        auto* openMenu = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Space), this);
        connect(openMenu, &QShortcut::activated, this, [this] { systemMenu_->Open(mapToGlobal(QPoint(0, 0))); });
    }
}

TemplateDialog::~TemplateDialog() = default;

int TemplateDialog::DoModal()
{
    if (!template_)
        return -1;
    // A dialog without a parent belongs to the window that is active now,
    // for as long as it runs.
    QWidget* const owner = parentWidget() ? nullptr : OwnerWindow();
    if (owner)
        setParent(owner, windowFlags());

    ended_ = false;
    setResult(0);
    if (OnInitDialog())
        FocusFirstTabStop();
    PlaceForShowing();
    setWindowModality(Qt::ApplicationModal);
    if (!ended_) {
        // Our own loop rather than exec(): hiding a dialog must not end its run.
        QEventLoop loop;
        modalLoop_ = &loop;
        show();
        if (!ended_)
            loop.exec(QEventLoop::DialogExec);
        modalLoop_ = nullptr;
    }
    if (owner)
        setParent(nullptr, windowFlags());
    return result();
}

void TemplateDialog::EndDialog(int result)
{
    setResult(result);
    ended_ = true;
    hide();
    if (modalLoop_)
        modalLoop_->exit();
}

void TemplateDialog::DestroyWindow()
{
    EndDialog(-1);
}

bool TemplateDialog::UpdateData(bool saveAndValidate)
{
    DataExchange dx(*this, saveAndValidate);
    try {
        DoDataExchange(dx);
    } catch (const DataExchangeFailure&) {
        return false;
    }
    return true;
}

QWidget* TemplateDialog::Control(int id) const
{
    const auto found = controlsById_.find(id);
    return found == controlsById_.end() ? nullptr : found->second;
}

bool TemplateDialog::OnInitDialog()
{
    UpdateData(false);
    return true;
}

void TemplateDialog::DoDataExchange(DataExchange&)
{
}

void TemplateDialog::OnOK()
{
    if (!UpdateData(true))
        return;
    EndDialog(IDOK);
}

void TemplateDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

void TemplateDialog::OnClose()
{
    Command(IDCANCEL);
}

void TemplateDialog::OnSysCommand(unsigned commandId, long)
{
    switch (commandId & 0xFFF0) {
    case SC_CLOSE: close(); break;
    case SC_MINIMIZE: showMinimized(); break;
    case SC_RESTORE: showNormal(); break;
    case SC_MOVE:
        if (windowHandle())
            windowHandle()->startSystemMove();
        break;
    default:
        // Sizing and maximising do not apply to a fixed-size dialog, and
        // other commands mean nothing here.
        break;
    }
}

void TemplateDialog::OnPaint()
{
}

void TemplateDialog::done(int result)
{
    EndDialog(result);
}

void TemplateDialog::OnClicked(int id, std::function<void()> handler)
{
    clickHandlers_[id] = std::move(handler);
}

void TemplateDialog::keyPressEvent(QKeyEvent* event)
{
    const bool plain = event->modifiers() == Qt::NoModifier ||
                       (event->modifiers() == Qt::KeypadModifier && event->key() == Qt::Key_Enter);
    if (plain && event->key() == Qt::Key_Escape) {
        Command(IDCANCEL);
        return;
    }
    // A focused push button takes Enter itself; from anywhere else it
    // presses the default button.
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        PressDefaultButton();
        return;
    }
    event->ignore();
}

void TemplateDialog::closeEvent(QCloseEvent* event)
{
    // OnClose decides: it ends the dialog or hides it, never Qt.
    event->ignore();
    OnClose();
}

void TemplateDialog::paintEvent(QPaintEvent*)
{
    OnPaint();
}

void TemplateDialog::contextMenuEvent(QContextMenuEvent* event)
{
    if (!systemMenu_) {
        event->ignore();
        return;
    }
    systemMenu_->Open(event->globalPos());
}

void TemplateDialog::CreateControls(const DialogTemplate& dialogTemplate)
{
    for (const ControlTemplate& control : dialogTemplate.controls) {
        QWidget* widget = CreateControl(control);
        widget->setProperty("controlId", control.id);
        if (control.id != NoControlId) {
            widget->setObjectName(QStringLiteral("control%1").arg(control.id));
            controlsById_[control.id] = widget;
        }
        controls_.push_back(widget);
    }

    // The first control lies on top, as in the template, so a group box
    // drawn after its check boxes does not cover them.
    for (QWidget* widget : controls_)
        widget->lower();

    QWidget* previous = nullptr;
    for (std::size_t i = 0; i < controls_.size(); ++i) {
        if (!(dialogTemplate.controls[i].style & ControlStyle::TabStop))
            continue;
        if (previous)
            setTabOrder(previous, controls_[i]);
        previous = controls_[i];
    }
}

QWidget* TemplateDialog::CreateControl(const ControlTemplate& control)
{
    const QString text = QString::fromStdString(control.text);
    const bool tabStop = control.style & ControlStyle::TabStop;
    QWidget* widget = nullptr;
    QRect geometry = DialogRectToPixels(control.rect, units_);

    switch (control.kind) {
    case ControlKind::PushButton: {
        auto* button = new QPushButton(text, this);
        // Enter presses the focused button; elsewhere, the default one.
        button->setAutoDefault(true);
        button->setDefault(control.style & ControlStyle::DefaultButton);
        connect(button, &QPushButton::clicked, this, [this, id = control.id] { Command(id); });
        widget = button;
        break;
    }
    case ControlKind::CheckBox: {
        auto* box = new QCheckBox(text, this);
        connect(box, &QCheckBox::clicked, this, [this, id = control.id] { Command(id); });
        widget = box;
        break;
    }
    case ControlKind::GroupBox: {
        auto* group = new QGroupBox(text, this);
        if (control.style & ControlStyle::CenteredTitle)
            group->setAlignment(Qt::AlignHCenter);
        // Only a frame: clicks go to the controls inside it.
        group->setAttribute(Qt::WA_TransparentForMouseEvents);
        widget = group;
        break;
    }
    case ControlKind::ProgressBar: {
        auto* bar = new QProgressBar(this);
        bar->setTextVisible(false);
        bar->setRange(0, 100);
        bar->setValue(0);
        widget = bar;
        break;
    }
    case ControlKind::Edit: {
        auto* edit = new QLineEdit(this);
        edit->setFrame(control.style & ControlStyle::Border);
        if (control.style & ControlStyle::DigitsOnly)
            edit->installEventFilter(new DigitsOnlyFilter(edit));
        widget = edit;
        break;
    }
    case ControlKind::Text: {
        auto* label = new QLabel(text, this);
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // With room for one line only, the text stays on it whole: where this
        // font is wider than the template's own, the label's font shrinks a
        // little rather than a word wrap out of sight.
        const bool oneLine = geometry.height() < 2 * QFontMetrics(font()).height();
        label->setWordWrap(!oneLine);
        if (oneLine)
            label->setFont(FittedFont(font(), text, geometry.width()));
        widget = label;
        break;
    }
    case ControlKind::Icon: {
        // An icon control takes the size of the icon it shows.
        auto* label = new QLabel(this);
        const QSize size = SystemIconSize();
        label->setPixmap(LoadIconResource(control.iconResource).pixmap(size));
        geometry.setSize(size);
        widget = label;
        break;
    }
    }

    widget->setGeometry(geometry);
    const bool focusable = control.kind == ControlKind::PushButton || control.kind == ControlKind::CheckBox ||
                           control.kind == ControlKind::Edit;
    widget->setFocusPolicy(!focusable ? Qt::NoFocus : tabStop ? Qt::StrongFocus : Qt::ClickFocus);
    return widget;
}

void TemplateDialog::Command(int id)
{
    if (const auto handler = clickHandlers_.find(id); handler != clickHandlers_.end()) {
        handler->second();
        return;
    }
    if (id == IDOK)
        OnOK();
    else if (id == IDCANCEL)
        OnCancel();
}

void TemplateDialog::PressDefaultButton()
{
    if (!template_)
        return;
    for (std::size_t i = 0; i < controls_.size(); ++i) {
        if (template_->controls[i].kind == ControlKind::PushButton &&
            (template_->controls[i].style & ControlStyle::DefaultButton)) {
            if (controls_[i]->isEnabled())
                Command(template_->controls[i].id);
            return;
        }
    }
    // Without a default button, Enter is the OK command.
    Command(IDOK);
}

void TemplateDialog::FocusFirstTabStop()
{
    for (std::size_t i = 0; i < controls_.size(); ++i) {
        if ((template_->controls[i].style & ControlStyle::TabStop) && controls_[i]->isEnabled()) {
            controls_[i]->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

void TemplateDialog::PlaceForShowing()
{
    if (!(template_->style & DialogStyle::CenterOnMouse))
        return;  // Qt centres a dialog over its owner, or on the screen without one
    const QPoint pointer = QCursor::pos();
    QScreen* screen = QGuiApplication::screenAt(pointer);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    QRect frame(QPoint(0, 0), size());
    frame.moveCenter(pointer);
    if (screen) {
        const QRect area = screen->availableGeometry();
        frame.moveLeft(std::clamp(frame.left(), area.left(), std::max(area.left(), area.right() - frame.width() + 1)));
        frame.moveTop(std::clamp(frame.top(), area.top(), std::max(area.top(), area.bottom() - frame.height() + 1)));
    }
    move(frame.topLeft());
}
