// The folder run's dialog.
#include "studio/FolderRunDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "formats/FileFormat.h"
#include "studio/EngineCalls.h"
#include "studio/OutputName.h"

namespace {

// Runs a batch over the pictures of one folder and shows how it goes. Start() pairs each picture
// with its output and hands the list to run_, whose signals come back to ItemDone() for a picture
// and to Done() at the end. The counters are reset by Start(), raised by ItemDone() and read by
// ShowCounts() and Done(). UpdateButtons() derives the note and the buttons from the settings, the
// input field and Running(), so it has to follow a change to any of them. Progress is shown in
// these steps: a fraction of 0.25 puts the bar at 250.
constexpr int ProgressSteps = 1000;

}  // namespace

FolderRunDialog::FolderRunDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(tr("Process a folder"));
    setModal(false);

    input_ = new QLineEdit;
    input_->setObjectName(QStringLiteral("input"));
    input_->setToolTip(tr("Every picture in this folder is descreened (not its subfolders)."));
    output_ = new QLineEdit;
    output_->setObjectName(QStringLiteral("output"));
    output_->setToolTip(tr("Each picture is written here as Tessaro_ and its name; the folder is made when missing."));
    auto* browseInput = new QPushButton(tr("B&rowse…"));
    browseInput->setObjectName(QStringLiteral("browseInput"));
    auto* browseOutput = new QPushButton(tr("Br&owse…"));
    browseOutput->setObjectName(QStringLiteral("browseOutput"));
    // Return in a field starts the run; only a click or Space browses.
    browseInput->setAutoDefault(false);
    browseOutput->setAutoDefault(false);
    const auto row = [](QLineEdit* edit, QPushButton* button) {
        auto* layout = new QHBoxLayout;
        layout->addWidget(edit, 1);
        layout->addWidget(button);
        return layout;
    };
    replace_ = new QCheckBox(tr("Re&place files that exist"));
    replace_->setObjectName(QStringLiteral("replace"));
    replace_->setToolTip(tr("Without it, a picture whose Tessaro_ file exists fails and its file stays."));
    note_ = new QLabel;
    note_->setObjectName(QStringLiteral("note"));
    note_->setWordWrap(true);
    progress_ = new QProgressBar;
    progress_->setObjectName(QStringLiteral("progress"));
    progress_->setRange(0, ProgressSteps);
    progress_->setValue(0);
    counts_ = new QLabel;
    counts_->setObjectName(QStringLiteral("counts"));
    failures_ = new QListWidget;
    failures_->setObjectName(QStringLiteral("failures"));
    failures_->setToolTip(tr("The pictures that failed, and why."));
    // Takes no room until ItemDone() has a failure to list.
    failures_->hide();

    start_ = new QPushButton(tr("&Start"));
    start_->setObjectName(QStringLiteral("start"));
    start_->setDefault(true);
    cancel_ = new QPushButton(tr("Close"));
    cancel_->setObjectName(QStringLiteral("cancel"));
    auto* buttons = new QDialogButtonBox;
    buttons->addButton(start_, QDialogButtonBox::AcceptRole);
    buttons->addButton(cancel_, QDialogButtonBox::RejectRole);

    auto* form = new QFormLayout;
    auto* inputLabel = new QLabel(tr("&Folder of scans:"));
    inputLabel->setBuddy(input_);
    auto* outputLabel = new QLabel(tr("&Write into:"));
    outputLabel->setBuddy(output_);
    form->addRow(inputLabel, row(input_, browseInput));
    form->addRow(outputLabel, row(output_, browseOutput));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(replace_);
    layout->addWidget(note_);
    layout->addWidget(progress_);
    layout->addWidget(counts_);
    layout->addWidget(failures_, 1);
    layout->addWidget(buttons);
    setMinimumWidth(fontMetrics().averageCharWidth() * 70);

    connect(browseInput, &QPushButton::clicked, this, [this] { Browse(input_, tr("Folder of scans")); });
    connect(browseOutput, &QPushButton::clicked, this, [this] { Browse(output_, tr("Write into")); });
    // Connected to the button itself; the box's accepted signal stays unconnected, so a click
    // starts the run and leaves the dialog open.
    connect(start_, &QPushButton::clicked, this, &FolderRunDialog::Start);
    connect(cancel_, &QPushButton::clicked, this, &FolderRunDialog::reject);
    // Only the input field decides whether Start is enabled, since an empty output falls back to
    // the input folder.
    connect(input_, &QLineEdit::textChanged, this, &FolderRunDialog::UpdateButtons);
    connect(&run_, &EngineRun::Progress, this,
            [this](double fraction) { progress_->setValue(static_cast<int>(fraction * ProgressSteps)); });
    connect(&run_, &EngineRun::ItemFinished, this, &FolderRunDialog::ItemDone);
    connect(&run_, &EngineRun::Finished, this, &FolderRunDialog::Done);
    // Comes last because it needs the widgets made above; it also sets the first note and disables
    // Start while the input is empty.
    UpdateButtons();
}

void FolderRunDialog::SetFolders(const QString& input, const QString& output)
{
    // setText() emits textChanged when the text differs, so UpdateButtons() follows without a call
    // here.
    input_->setText(input);
    output_->setText(output);
}

QString FolderRunDialog::InputFolder() const
{
    return input_->text();
}

QString FolderRunDialog::OutputFolder() const
{
    // An empty output field means writing beside the scans, where the prefix keeps a picture's
    // output name apart from its own.
    return output_->text().isEmpty() ? input_->text() : output_->text();
}

void FolderRunDialog::SetSettings(const StudioSettings& settings)
{
    // Start() reads these once, when it builds the run's options.
    settings_ = settings;
    UpdateButtons();
}

void FolderRunDialog::Browse(QLineEdit* edit, const QString& title)
{
    QFileDialog dialog(this, title, edit->text());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::Directory);
    // Has an effect only in Directory file mode.
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        edit->setText(dialog.selectedFiles().constFirst());
}

void FolderRunDialog::Start()
{
    // Start() is public, so the disabled button alone does not keep out a second call, which would
    // reset the counts of the run under way.
    if (Running())
        return;
    const QDir input(InputFolder());
    const QString output = OutputFolder();
    std::vector<BatchItem> items;
    // A QDir made from an empty path is the current folder, which exists, so the empty text needs
    // a test of its own.
    if (!InputFolder().isEmpty() && input.exists()) {
        // The list is complete before the run starts, so outputs written into the same folder
        // meanwhile are not picked up as inputs.
        for (const QFileInfo& file : input.entryInfoList(QDir::Files, QDir::Name)) {
            // The job takes paths as bytes in the file system's encoding; ItemDone() decodes them
            // again for display.
            const std::string path = QFile::encodeName(file.absoluteFilePath()).toStdString();
            // Only the pictures the job reads; other files are not its to report.
            if (!formats::DetectFileFormat(path).format)
                continue;
            const QString target = QDir(output).absoluteFilePath(OutputFileName(file.fileName()));
            items.push_back({path, QFile::encodeName(target).toStdString()});
        }
    }
    // Cleared before the check for an empty list, so that a folder without pictures does not leave
    // the last run's results on view.
    failures_->clear();
    failures_->hide();
    // Taken here because items is moved into the run below.
    total_ = items.size();
    written_ = failed_ = 0;
    progress_->setValue(0);
    // No run starts in this case, so neither ItemFinished nor RunFinished is emitted.
    if (items.empty()) {
        counts_->setText(InputFolder().isEmpty() || !input.exists()
                             ? tr("There is no folder %1.").arg(InputFolder())
                             : tr("There are no pictures to descreen in %1.").arg(InputFolder()));
        return;
    }
    BatchOptions options = EngineOptions(settings_, replace_->isChecked());
    options.makeFolders = true;
    run_.Start(std::move(items), options);
    ShowCounts();
    // Has to come after run_.Start(): the button reads Cancel only once Running() is true.
    UpdateButtons();
}

void FolderRunDialog::reject()
{
    // Escape and closing the window come here as well as the button. During a run the first press
    // only asks it to stop and the dialog stays open; once the run has ended, the next press
    // closes it.
    if (Running()) {
        run_.Stop();
        counts_->setText(tr("Stopping: the pictures under way are dropped…"));
        return;
    }
    QDialog::reject();
}

void FolderRunDialog::ItemDone(const ItemReport& report)
{
    if (report.status == ItemStatus::Written)
        ++written_;
    // A picture dropped by Stop() counts as neither written nor failed, which is how Done() can
    // report it as not done.
    if (report.status == ItemStatus::Failed && report.problem != ItemProblem::Stopped) {
        ++failed_;
        QStringList messages;
        for (const std::string& message : report.messages)
            messages << QString::fromStdString(message);
        // Both texts go in with one arg() call, so a "%2" within a file name is not taken for the
        // second placeholder.
        failures_->addItem(QStringLiteral("%1: %2").arg(
            QFileInfo(QFile::decodeName(report.item.input.c_str())).fileName(), messages.join(QStringLiteral("; "))));
        failures_->show();
    }
    // After a stop the "Stopping" text from reject() stays until Done() replaces it.
    if (!run_.Stopped())
        ShowCounts();
    emit ItemFinished(report);
}

void FolderRunDialog::ShowCounts()
{
    // Done includes the failures: 3 written and 1 failed of 10 reads "4 of 10 done, 1 failed".
    counts_->setText(tr("%1 of %2 done, %3 failed").arg(written_ + failed_).arg(total_).arg(failed_));
}

void FolderRunDialog::Done(const BatchSummary& summary)
{
    // Not done is what remains of the total: of 10 pictures with 4 written and 1 failed, 5.
    if (run_.Stopped())
        counts_->setText(tr("Stopped: %1 written, %2 failed, %3 not done")
                             .arg(written_)
                             .arg(failed_)
                             .arg(total_ - written_ - failed_));
    else
        counts_->setText(tr("Done: %1 written, %2 failed").arg(written_).arg(failed_));
    // The last Progress signal may fall short of 1, and the cast to int rounds down, so a full run
    // is set to the end here. After a stop the bar keeps its place.
    if (!run_.Stopped())
        progress_->setValue(ProgressSteps);
    // Before RunFinished, so that its receivers find the buttons already updated.
    UpdateButtons();
    emit RunFinished(summary);
}

void FolderRunDialog::UpdateButtons()
{
    note_->setText(DescribeSettings(settings_));
    // Whether the folder exists is not checked here; Start() does that and says so in the counts
    // label.
    start_->setEnabled(!Running() && !input_->text().isEmpty());
    cancel_->setText(Running() ? tr("Cancel") : tr("Close"));
}
