// "Process a folder": every picture in a folder descreened with the
// window's settings into Tessaro_<name> files in another folder (or the
// same), by the batch engine on a thread of its own, with a progress bar,
// the files done and failed, and Cancel. Not modal: the window stays usable.
//
// Widgets by objectName: "input", "output", "browseInput", "browseOutput",
// "replace", "note", "progress", "counts", "failures", "start", "cancel".
#pragma once

#include <QDialog>

#include "job/Batch.h"
#include "studio/EngineRun.h"
#include "studio/FilterChoice.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;

class FolderRunDialog : public QDialog {
    Q_OBJECT

public:
    explicit FolderRunDialog(QWidget* parent = nullptr);

    void SetFolders(const QString& input, const QString& output);
    QString InputFolder() const;
    QString OutputFolder() const;
    // The settings a run takes, from the window.
    void SetSettings(const StudioSettings& settings);

    bool Running() const { return run_.Running(); }
    // Starts a run, as the button does.
    void Start();
    // Stops a run under way; closes the dialog when none is.
    void reject() override;

signals:
    // A picture of the run ended (written, failed or dropped).
    void ItemFinished(const ItemReport& report);
    void RunFinished(const BatchSummary& summary);

private:
    void Browse(QLineEdit* edit, const QString& title);
    void ItemDone(const ItemReport& report);
    void Done(const BatchSummary& summary);
    void ShowCounts();
    void UpdateButtons();

    StudioSettings settings_;
    EngineRun run_;
    QLineEdit* input_;
    QLineEdit* output_;
    QCheckBox* replace_;
    QLabel* note_;
    QProgressBar* progress_;
    QLabel* counts_;
    QListWidget* failures_;
    QPushButton* start_;
    QPushButton* cancel_;
    std::size_t total_ = 0;
    std::size_t written_ = 0;
    std::size_t failed_ = 0;
};
