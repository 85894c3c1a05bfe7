// Main dialog.
#include "ui/MainDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

#include "job/ImageJob.h"
#include "job/UsableCores.h"
#include "res/AppIcon.h"
#include "ui/AboutDialog.h"
#include "ui/ChooseBmpFile.h"
#include "ui/ParametersDialog.h"
#include "ui/QueuedInput.h"
#include "ui/WarningBox.h"
#include "ui/WindowMenu.h"
#include "ui/WindowTitle.h"

namespace {

// How often a job repaints the dialog, so that it stays drawn when other
// windows pass over it.
constexpr int RepaintIntervalMs = 100;

QPushButton* NewButton(const QString& text, const char* objectName, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(objectName));
    // As tall as the group of switches beside it.
    button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::MinimumExpanding);
    return button;
}

QCheckBox* NewSwitch(const QString& text, const char* objectName, QWidget* parent)
{
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(QLatin1String(objectName));
    return box;
}

}  // namespace

MainDialog::MainDialog(QWidget* parent)
    : QDialog(parent), dpi300_(NewSwitch(tr("300 dpi"), "dpi300", this)), turbo_(NewSwitch(tr("Turbo"), "turbo", this)),
      bar_(new QProgressBar(this)), progress_(bar_)
{
    setWindowTitle(tr("Tessaro V1.2"));
    // A main window of its own, with a taskbar button and no maximize box.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowIcon(AppIcon());

    auto* loadImage = NewButton(tr("Load Image"), "loadImage", this);
    auto* quit = NewButton(tr("Quit"), "quit", this);
    auto* advanced = NewButton(tr("Advanced"), "advanced", this);
    loadImage->setDefault(true);
    const int buttonWidth =
        std::max({loadImage->sizeHint().width(), quit->sizeHint().width(), advanced->sizeHint().width()});
    for (QPushButton* button : {loadImage, quit, advanced})
        button->setMinimumWidth(buttonWidth);

    auto* switches = new QGroupBox(this);
    switches->setObjectName(QStringLiteral("switches"));
    auto* switchesLayout = new QVBoxLayout(switches);
    switchesLayout->addWidget(dpi300_);
    switchesLayout->addWidget(turbo_);

    bar_->setObjectName(QStringLiteral("progress"));
    bar_->setTextVisible(false);
    bar_->setMinimumHeight(2 * fontMetrics().height());
    progress_.SetRange(0, 100);
    progress_.SetPosition(0);

    // "Load Image" and "Quit" side by side, "Advanced" a little apart.
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(0);
    buttons->addWidget(loadImage);
    buttons->addWidget(quit);
    buttons->addSpacing(fontMetrics().averageCharWidth());
    buttons->addWidget(advanced);
    auto* layout = new QGridLayout(this);
    layout->addWidget(switches, 0, 0);
    layout->addLayout(buttons, 0, 1);
    layout->addWidget(bar_, 1, 0, 1, 2);
    layout->setColumnMinimumWidth(1, std::max(0, WidthForTitle(windowTitle()) - switches->sizeHint().width()));
    layout->setSizeConstraint(QLayout::SetFixedSize);

    setTabOrder(loadImage, quit);
    setTabOrder(quit, dpi300_);
    setTabOrder(dpi300_, turbo_);
    setTabOrder(turbo_, advanced);
    loadImage->setFocus();

    auto* menu = new WindowMenu(this);
    menu->addSeparator();
    menu->addAction(tr("&About Tessaro..."), this, &MainDialog::ShowAbout);

    connect(loadImage, &QPushButton::clicked, this, &MainDialog::LoadImage);
    connect(quit, &QPushButton::clicked, this, &MainDialog::reject);
    connect(advanced, &QPushButton::clicked, this, &MainDialog::EditParameters);
    // The flags follow the clicks, never the boxes' state.
    connect(dpi300_, &QCheckBox::clicked, this, [this] { settings_.dpi300 = !settings_.dpi300; });
    connect(turbo_, &QCheckBox::clicked, this, [this] { settings_.turbo = !settings_.turbo; });
}

MainDialog::~MainDialog() = default;

int MainDialog::Run()
{
    setWindowModality(Qt::ApplicationModal);
    adjustSize();
    PlaceOnPointer();
    setResult(QDialog::Rejected);
    QEventLoop loop;
    run_ = &loop;
    show();
    loop.exec(QEventLoop::DialogExec);
    run_ = nullptr;
    return result();
}

void MainDialog::SetHeldByClient(bool held)
{
    heldByClient_ = held;
}

void MainDialog::EndForClients()
{
    // Under a dialog or message box the dialog goes on, as a user's.
    const QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal != this)
        return;
    done(EndedByClients);
}

void MainDialog::LoadImage()
{
    // The strips are filtered on every core; the job still runs, and calls
    // the dialog back, on this thread alone.
    JobSettings job = settings_;
    job.lanes = UsableCores();
    RunImageJob(*this, job);
    sinceRepaint_.invalidate();
    DropQueuedInput(*this);
}

// What the parameters dialog holds is taken however it was closed.
void MainDialog::EditParameters()
{
    ParametersDialog parameters(settings_.parameters, this);
    parameters.exec();
    settings_.parameters = parameters.Parameters();
}

void MainDialog::ShowAbout()
{
    AboutDialog about(this);
    about.exec();
}

void MainDialog::reject()
{
    if (heldByClient_) {
        hide();  // the run goes on, out of sight
        return;
    }
    QDialog::reject();
}

void MainDialog::done(int result)
{
    QDialog::done(result);
    if (run_)
        run_->exit();
}

bool MainDialog::ChooseInputFile(std::string& path, std::string& name)
{
    if (!ChooseBmpToRead(this, path, name))
        return false;
    inputFolder_ = QFileInfo(QFile::decodeName(QByteArray::fromStdString(path))).absolutePath();
    return true;
}

bool MainDialog::ChooseOutputFile(std::string& path, std::string& name)
{
    return ChooseBmpToWrite(this, inputFolder_, path, name);
}

void MainDialog::ShowWarning(const std::string& text)
{
    DropQueuedInput(*this);
    // Paths in the text are in the file system's encoding.
    ShowWarningBox(this, QFile::decodeName(QByteArray::fromStdString(text)));
}

// The strips follow: the dialog is drawn anew at once, where the file
// dialogs covered it, and from time to time while they are walked.
void MainDialog::SetProgressRange(std::int64_t lower, std::int64_t upper)
{
    progress_.SetRange(lower, upper);
    repaint();
    sinceRepaint_.start();
}

void MainDialog::SetProgressPos(std::int64_t position)
{
    progress_.SetPosition(position);
    if (sinceRepaint_.isValid() && sinceRepaint_.hasExpired(RepaintIntervalMs)) {
        repaint();
        sinceRepaint_.start();
    }
}

void MainDialog::BeginWaitCursor()
{
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

void MainDialog::EndWaitCursor()
{
    QGuiApplication::restoreOverrideCursor();
}

// Centred on the pointer, kept on its screen.
void MainDialog::PlaceOnPointer()
{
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
