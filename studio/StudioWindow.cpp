// Tessaro Studio's window.
#include "studio/StudioWindow.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>

#include "res/StudioIcon.h"
#include "studio/EngineCalls.h"
#include "studio/EngineRun.h"
#include "studio/FolderRunDialog.h"
#include "studio/OutputName.h"
#include "studio/PictureLoader.h"
#include "studio/PreviewCanvas.h"
#include "studio/ScreenText.h"
#include "studio/SettingsPanel.h"
#include "ui/WarningBox.h"

namespace {

// Joins the preview, the settings panel, the picture loader, the save run and the folder dialog
// into one main window. Open clears the old picture and starts the loader; Opened then hands the
// new picture to the canvas, and Loaded adds the measured screen. Changed settings pass through
// SettingsChanged to both the canvas and the folder dialog. Save gives the engine file paths
// rather than the pixels on show, and SaveDone reports the result. Reading and saving share one
// progress bar, so the loader's handlers ask Saving() before they touch it.
constexpr int ProgressSteps = 1000;
const QString OpenFilter = QStringLiteral(
    "Scans (*.bmp *.tif *.tiff *.png *.jpg *.jpeg *.BMP *.TIF *.TIFF *.PNG *.JPG *.JPEG);;All files (*)");

// The sample size comes in bytes, so 2 reads as "16-bit"; any channel count other than 1 reads as
// RGB.
QString Describe(const Picture& picture)
{
    const PictureShape& shape = picture.Shape();
    return QStringLiteral("%1 \u2014 %2 \u00d7 %3, %4, %5-bit %6")
        .arg(QFileInfo(QFile::decodeName(picture.Source().path.c_str())).fileName())
        .arg(shape.width)
        .arg(shape.height)
        .arg(QString::fromStdString(picture.Source().format).toUpper())
        .arg(8 * shape.bytesPerSample)
        .arg(shape.channels == 1 ? QStringLiteral("grey") : QStringLiteral("RGB"));
}

}  // namespace

// The order matters here: the widgets and workers must exist before they are connected, and the
// stored state is applied after the connections, so that any signal it raises reaches its slot.
StudioWindow::StudioWindow(QWidget* parent) : QMainWindow(parent), state_(StoredState::Load())
{
    setWindowTitle(QStringLiteral("Tessaro Studio"));
    setWindowIcon(StudioIcon());
    setAcceptDrops(true);

    canvas_ = new PreviewCanvas;
    panel_ = new SettingsPanel;
    auto* scroll = new QScrollArea;
    scroll->setWidget(panel_);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab goes from the preview straight to the first setting.
    scroll->setFocusPolicy(Qt::NoFocus);
    // The horizontal scroll bar is off, so the width must hold the panel and the vertical bar
    // together; otherwise the bar would cover settings that cannot be scrolled into view.
    scroll->setMinimumWidth(panel_->sizeHint().width() + scroll->verticalScrollBar()->sizeHint().width());
    auto* splitter = new QSplitter;
    splitter->addWidget(canvas_);
    splitter->addWidget(scroll);
    // When the window grows, the preview takes the extra width and the settings keep theirs.
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 0);
    splitter->setCollapsible(0, false);
    splitter->setSizes({4 * scroll->minimumWidth(), scroll->minimumWidth()});
    setCentralWidget(splitter);

    status_ = new QLabel;
    status_->setObjectName(QStringLiteral("status"));
    pictureInfo_ = new QLabel;
    zoomInfo_ = new QLabel;
    progress_ = new QProgressBar;
    progress_->setObjectName(QStringLiteral("progress"));
    progress_->setRange(0, ProgressSteps);
    progress_->setMaximumWidth(fontMetrics().averageCharWidth() * 24);
    progress_->hide();
    statusBar()->addWidget(status_, 1);
    statusBar()->addPermanentWidget(pictureInfo_);
    statusBar()->addPermanentWidget(progress_);
    statusBar()->addPermanentWidget(zoomInfo_);

    loader_ = new PictureLoader(this);
    saveRun_ = new EngineRun(this);
    folderDialog_ = new FolderRunDialog(this);
    folderDialog_->SetFolders(state_.batchInput, state_.batchOutput);
    BuildMenus();

    connect(panel_, &SettingsPanel::SettingsChanged, this, &StudioWindow::SettingsChanged);
    connect(canvas_, &PreviewCanvas::ViewChanged, this, &StudioWindow::ShowViewState);
    // While a save runs, the status line holds its message, so a completed preview leaves it
    // alone.
    connect(canvas_, &PreviewCanvas::PreviewCompleted, this, [this] {
        if (!Saving())
            status_->clear();
    });
    connect(loader_, &PictureLoader::Opened, this, &StudioWindow::Opened);
    connect(loader_, &PictureLoader::RowsArrived, this, [this](std::int64_t rows) {
        canvas_->RowsArrived();
        // Multiplying before dividing keeps the share in whole numbers: 1000 of 4000 rows gives
        // 1000 * 1000 / 4000 = 250 of the 1000 steps. The row count is 64-bit, so the product has
        // room.
        if (picture_ && !Saving())
            progress_->setValue(static_cast<int>(rows * ProgressSteps / std::max(1, picture_->Shape().height)));
    });
    connect(loader_, &PictureLoader::Finished, this, &StudioWindow::Loaded);
    connect(loader_, &PictureLoader::Failed, this, [this](const QString& message) {
        if (!Saving())
            progress_->hide();
        status_->setText(tr("Could not read the picture."));
        ShowWarningBox(this, message);
    });
    connect(saveRun_, &EngineRun::Progress, this,
            [this](double fraction) { progress_->setValue(static_cast<int>(fraction * ProgressSteps)); });
    // Kept for SaveDone, which takes its messages from here when nothing was written.
    connect(saveRun_, &EngineRun::ItemFinished, this, [this](const ItemReport& report) { saveReport_ = report; });
    connect(saveRun_, &EngineRun::Finished, this, &StudioWindow::SaveDone);

    panel_->SetSettings(state_.settings);
    canvas_->SetLayout(state_.layout);
    canvas_->SetSplit(state_.split);
    // The stored zoom counts only when the view was not fitted to the window.
    if (!state_.fit)
        canvas_->SetZoom(state_.zoom);
    // Called directly so that the canvas and the folder dialog get the stored settings whether or
    // not the panel signals them.
    SettingsChanged(state_.settings);
    // restoreGeometry returns false for data it cannot use, so a first run and unusable data both
    // end in the default size.
    if (state_.geometry.isEmpty() || !restoreGeometry(state_.geometry))
        resize(1100, 750);
    canvas_->setFocus();
    ShowViewState();
    UpdateActions();
}

StudioWindow::~StudioWindow()
{
    // Decoding and saving end before the widgets they tell.
    delete loader_;
    delete saveRun_;
}

void StudioWindow::BuildMenus()
{
    // Makes one menu item. The object name is more than a label: ShowViewState finds the layout
    // items by it.
    const auto action = [this](QMenu* menu, const QString& text, const char* name, const QKeySequence& keys,
                               auto slot) {
        QAction* made = menu->addAction(text);
        made->setObjectName(QLatin1String(name));
        made->setShortcut(keys);
        connect(made, &QAction::triggered, this, slot);
        return made;
    };
    QMenu* file = menuBar()->addMenu(tr("&File"));
    action(file, tr("&Open…"), "open", QKeySequence::Open, [this] { ChooseAndOpen(); });
    save_ = action(file, tr("&Save…"), "save", QKeySequence::Save, [this] { Save(); });
    action(file, tr("Process a &folder…"), "folder", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F),
           [this] { ProcessFolder(); });
    file->addSeparator();
    action(file, tr("&Quit"), "quit", QKeySequence::Quit, [this] { close(); });

    QMenu* view = menuBar()->addMenu(tr("&View"));
    // An action group is exclusive by default, so checking one layout unchecks the other two.
    auto* layouts = new QActionGroup(this);
    const struct {
        const char* text;
        const char* name;
        Qt::Key key;
        CompareLayout layout;
    } choices[] = {{QT_TR_NOOP("S&plit"), "split", Qt::Key_F6, CompareLayout::Split},
                   {QT_TR_NOOP("Side &by side"), "sideBySide", Qt::Key_F7, CompareLayout::SideBySide},
                   {QT_TR_NOOP("&One at a time (Space switches)"), "single", Qt::Key_F8, CompareLayout::Single}};
    for (const auto& choice : choices) {
        // The layout is captured by value because the choices array is gone by the time the item
        // is triggered.
        QAction* made = action(view, tr(choice.text), choice.name, QKeySequence(choice.key),
                               [this, layout = choice.layout] { canvas_->SetLayout(layout); });
        made->setCheckable(true);
        layouts->addAction(made);
    }
    view->addSeparator();
    action(view, tr("Zoom &in"), "zoomIn", QKeySequence::ZoomIn, [this] { canvas_->ZoomStep(true); });
    action(view, tr("Zoom &out"), "zoomOut", QKeySequence::ZoomOut, [this] { canvas_->ZoomStep(false); });
    action(view, tr("&Fit to window"), "fit", QKeySequence(Qt::CTRL | Qt::Key_0), [this] { canvas_->ZoomToFit(); });
    action(view, tr("&Actual pixels (100 %)"), "actualSize", QKeySequence(Qt::CTRL | Qt::Key_1),
           [this] { canvas_->SetZoom(1); });

    QMenu* settings = menuBar()->addMenu(tr("&Settings"));
    action(settings, tr("&Reset to defaults"), "reset", QKeySequence(), [this] { panel_->ResetToDefaults(); });

    QMenu* help = menuBar()->addMenu(tr("&Help"));
    action(help, tr("&About Tessaro Studio"), "about", QKeySequence(), [this] {
        QMessageBox::about(this, tr("About Tessaro Studio"),
                           tr("Tessaro Studio %1\n\nShows a scan before and after its halftone screen is removed, "
                              "at any zoom, and saves exactly what it shows.")
                               .arg(QApplication::applicationVersion()));
    });
}

void StudioWindow::ChooseAndOpen()
{
    QFileDialog dialog(this, tr("Open"), state_.openFolder, OpenFilter);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    Open(dialog.selectedFiles().constFirst());
}

void StudioWindow::Open(const QString& path)
{
    // The old picture goes before the new one takes its memory.
    loader_->Stop();
    // The canvas and picture_ both hold the picture, so both must let go before its memory can be
    // freed.
    canvas_->SetPicture(nullptr, nullptr);
    picture_.reset();
    // PictureReady answers false from here until Loaded has the new picture's screen.
    measured_ = false;
    // Save and ProcessFolder use this path later, so it is made absolute and no longer depends on
    // the current directory.
    path_ = QFileInfo(path).absoluteFilePath();
    state_.openFolder = QFileInfo(path_).absolutePath();
    panel_->SetScreenText(tr("measuring once the picture is read…"));
    pictureInfo_->clear();
    status_->setText(tr("Reading %1…").arg(QFileInfo(path_).fileName()));
    // During a save the bar shows the save's progress, and reading a picture must not reset it.
    if (!Saving()) {
        progress_->setValue(0);
        progress_->show();
    }
    setWindowTitle(tr("%1 \u2013 Tessaro Studio").arg(QFileInfo(path_).fileName()));
    loader_->Load(path_);
    // With picture_ empty this turns Save off until Opened has run.
    UpdateActions();
}

void StudioWindow::Opened(std::shared_ptr<const Picture> picture, std::shared_ptr<const Overview> overview)
{
    // Copied first because the next line moves the argument away; from there on only picture_ may
    // be used.
    picture_ = picture;
    canvas_->SetPicture(std::move(picture), std::move(overview));
    pictureInfo_->setText(Describe(*picture_));
    // The settings are the same, but whether they can be previewed depends on the new picture's
    // sample size, so they are checked and sent again.
    SettingsChanged(panel_->Settings());
}

void StudioWindow::Loaded(const ScreenEstimate& estimate)
{
    estimate_ = estimate;
    measured_ = true;
    canvas_->SetEstimate(estimate);
    panel_->SetScreenText(ScreenText(estimate, picture_ ? picture_->Source().dpi : 0));
    if (!Saving())
        progress_->hide();
    // Stays until the canvas reports PreviewCompleted, which clears it.
    status_->setText(tr("Filtering the view…"));
    UpdateActions();
    // Sent last, so that a listener already finds PictureReady true and the screen text set.
    emit PictureLoaded();
}

QString StudioWindow::WhyCannotPreview() const
{
    // Without a picture there is nothing to refuse, so the answer is empty. With one, only the
    // classic mode is limited, to one byte a sample.
    if (picture_ && panel_->Settings().mode == FilterMode::Classic && picture_->Shape().bytesPerSample != 1)
        return tr("The classic filter takes 8-bit pictures; this one has 16 bits a sample. The measured "
                  "descreen takes it.");
    return {};
}

void StudioWindow::SettingsChanged(const StudioSettings& settings)
{
    // The reason goes along with the settings, so the canvas learns in the same call that the
    // filtered side cannot be made.
    canvas_->SetSettings(settings, WhyCannotPreview());
    folderDialog_->SetSettings(settings);
    UpdateActions();
}

bool StudioWindow::Saving() const
{
    return saveRun_->Running();
}

void StudioWindow::Save()
{
    // The menu item is disabled in these cases, but Save is public and can be called without it.
    if (!picture_ || Saving())
        return;
    const QString why = WhyCannotPreview();
    if (!why.isEmpty()) {
        ShowWarningBox(this, why);
        return;
    }
    const QFileInfo input(path_);
    QFileDialog dialog(this, tr("Save As"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The output keeps the input's extension: for "scan.tif" the filter reads "TIF files (*.tif)",
    // and a name typed without an extension gets "tif". An input without an extension sets
    // neither.
    const QString extension = input.suffix();
    if (!extension.isEmpty()) {
        dialog.setNameFilter(tr("%1 files (*.%2)").arg(extension.toUpper(), extension));
        dialog.setDefaultSuffix(extension);
    }
    dialog.setDirectory(input.absolutePath());
    dialog.selectFile(OutputFileName(path_));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    savingTo_ = dialog.selectedFiles().constFirst();
    // Emptied so that messages of an earlier save cannot be shown for this one.
    saveReport_ = {};
    // The save dialog asked before replacing a file.
    saveRun_->Start({{QFile::encodeName(path_).toStdString(), QFile::encodeName(savingTo_).toStdString()}},
                    EngineOptions(panel_->Settings(), true));
    status_->setText(tr("Saving %1…").arg(QFileInfo(savingTo_).fileName()));
    progress_->setValue(0);
    progress_->show();
    UpdateActions();
}

void StudioWindow::SaveDone(const BatchSummary& summary)
{
    progress_->hide();
    // The run was started with a single item, so exactly one written file means success.
    const bool written = summary.written == 1;
    if (written) {
        status_->setText(tr("Saved %1.").arg(QDir::toNativeSeparators(savingTo_)));
    } else {
        status_->setText(tr("Not saved."));
        QStringList messages;
        for (const std::string& message : saveReport_.messages)
            messages << QString::fromStdString(message);
        if (!messages.isEmpty())
            ShowWarningBox(this, messages.join(u'\n'));
    }
    UpdateActions();
    // Sent before a waiting close goes ahead, so listeners hear the result while the window is
    // still open.
    emit SaveFinished(written, savingTo_);
    if (closeAfterSave_)
        close();
}

void StudioWindow::ProcessFolder()
{
    // Folders already chosen are kept. Otherwise the current picture's folder fills in both input
    // and output.
    if (folderDialog_->InputFolder().isEmpty() && !path_.isEmpty())
        folderDialog_->SetFolders(QFileInfo(path_).absolutePath(), QFileInfo(path_).absolutePath());
    // Shown without exec, so the window stays usable; the two calls after it bring forward a
    // dialog that is already open.
    folderDialog_->show();
    folderDialog_->raise();
    folderDialog_->activateWindow();
}

void StudioWindow::ShowViewState()
{
    // Rounded for display only: a zoom of 0.667 reads as 67 %, while the canvas keeps the exact
    // value.
    const int percent = static_cast<int>(std::lround(canvas_->Zoom() * 100));
    zoomInfo_->setText(canvas_->Fits() ? tr("Fit (%1 %)").arg(percent) : tr("%1 %").arg(percent));
    // Indexed by the layout's number, so the order must follow CompareLayout and the words must
    // match the object names given in BuildMenus.
    const char* names[] = {"split", "sideBySide", "single"};
    if (QAction* layout = findChild<QAction*>(QLatin1String(names[static_cast<int>(canvas_->Layout())])))
        layout->setChecked(true);
}

void StudioWindow::UpdateActions()
{
    // save_ is null until BuildMenus has made the item.
    if (save_)
        save_->setEnabled(picture_ != nullptr && !Saving());
}

void StudioWindow::Remember()
{
    // Gathers what the widgets hold now. The Open folder is missing here because Open updates it
    // in state_ directly.
    state_.settings = panel_->Settings();
    state_.batchInput = folderDialog_->InputFolder();
    state_.batchOutput = folderDialog_->OutputFolder();
    state_.fit = canvas_->Fits();
    state_.zoom = canvas_->Zoom();
    state_.layout = canvas_->Layout();
    state_.split = canvas_->Split();
    state_.geometry = saveGeometry();
    state_.Save();
}

void StudioWindow::closeEvent(QCloseEvent* event)
{
    // A save under way ends first: its file is the user's.
    if (Saving()) {
        // SaveDone sees this flag and calls close() again, which brings control back here.
        closeAfterSave_ = true;
        status_->setText(tr("Closing once %1 is saved…").arg(QFileInfo(savingTo_).fileName()));
        event->ignore();
        return;
    }
    // Unlike a save, a folder run does not hold the window open: its dialog is rejected and
    // closing goes on.
    if (folderDialog_->Running())
        folderDialog_->reject();
    folderDialog_->hide();
    // Reached only when the close is accepted, so a close put off by a save stores nothing yet.
    Remember();
    event->accept();
}

void StudioWindow::dragEnterEvent(QDragEnterEvent* event)
{
    // Data without URLs gives an empty list and is refused. The file type is not looked at here; a
    // file that cannot be read is reported through the loader's Failed signal.
    const QList<QUrl> urls = event->mimeData()->urls();
    if (!urls.isEmpty() && urls.constFirst().isLocalFile())
        event->acceptProposedAction();
}

void StudioWindow::dropEvent(QDropEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty() || !urls.constFirst().isLocalFile())
        return;
    event->acceptProposedAction();
    // Only the first of several dropped files is opened.
    Open(urls.constFirst().toLocalFile());
}
