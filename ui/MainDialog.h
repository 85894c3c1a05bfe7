// The tool's main dialog, "Tessaro V1.2": "Load Image" runs the image job
// with the "300 dpi" and "Turbo" switches and the parameters, showing its
// progress; "Advanced" edits the parameters; "Quit" ends the tool; the
// window menu (Alt+Space, or a right click) opens the About box. While an
// automation client holds an object, Quit, Escape and the close box only
// hide the dialog.
//
// The job runs here, on the dialog's thread. Meanwhile the dialog is
// repainted but handles no events: input given to it during the job is
// dropped, and automation calls wait for the job's end.
//
// Widgets by objectName: the buttons "loadImage" (the default one), "quit"
// and "advanced", the check boxes "dpi300" and "turbo" in the group
// "switches", the bar "progress", and "windowMenu".
#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QString>

#include "filter/FilterParams.h"
#include "job/ImageJobUi.h"
#include "ui/JobProgress.h"

class QCheckBox;
class QEventLoop;
class QProgressBar;

class MainDialog : public QDialog, public ImageJobUi {
    Q_OBJECT

public:
    // What Run returns when the last client let go of a process started
    // for clients; Quit, Escape and the close box give QDialog::Rejected.
    static constexpr int EndedByClients = -1;

    explicit MainDialog(QWidget* parent = nullptr);
    ~MainDialog() override;

    // Shows the dialog, centred on the mouse pointer, and runs it until it
    // is done; unlike exec(), hiding it does not end the run.
    int Run();

    // What the next job runs with. The switches follow their check boxes'
    // clicks only; the parameters are what "Advanced" last held.
    const FilterSettings& Settings() const { return settings_; }
    bool HeldByClient() const { return heldByClient_; }

    // While held, Quit, Escape and the close box only hide the dialog.
    void SetHeldByClient(bool held);
    // The last client let go of a process started for clients: the dialog
    // ends, unless a dialog or message box is open over it.
    void EndForClients();

    void LoadImage();
    void EditParameters();
    void ShowAbout();

    void reject() override;
    void done(int result) override;

    // What the image job asks of the dialog.
    bool ChooseInputFile(std::string& path, std::string& name) override;
    bool ChooseOutputFile(std::string& path, std::string& name) override;
    void ShowWarning(const std::string& text) override;
    void SetProgressRange(std::int64_t lower, std::int64_t upper) override;
    void SetProgressPos(std::int64_t position) override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;

private:
    void PlaceOnPointer();

    QCheckBox* dpi300_;
    QCheckBox* turbo_;
    QProgressBar* bar_;
    JobProgress progress_;
    FilterSettings settings_;
    QString inputFolder_;         // of the job's input, where its output is proposed
    QElapsedTimer sinceRepaint_;  // valid while a job walks its strips
    bool heldByClient_ = false;
    QEventLoop* run_ = nullptr;
};
