// Tessaro Studio's window: the preview with the scan before and after,
// the settings beside it, and the commands: Open (also a file given on the
// command line or dropped on the window), Save, Process a folder, the view
// and zoom. It never waits: decoding, filtering, saving and folder runs
// each have threads of their own.
//
// Widgets by objectName: "preview" (PreviewCanvas), "settings"
// (SettingsPanel), "progress" and "status" in the status bar; the actions
// "open", "save", "folder", "quit", "split", "sideBySide", "single",
// "zoomIn", "zoomOut", "fit", "actualSize", "reset", "about".
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <memory>

#include "filter/ScreenEstimate.h"
#include "job/Batch.h"
#include "studio/FilterChoice.h"
#include "studio/StoredState.h"

class EngineRun;
class FolderRunDialog;
class PictureLoader;
class PreviewCanvas;
class QAction;
class QLabel;
class QProgressBar;
class SettingsPanel;
class Picture;
class Overview;

class StudioWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit StudioWindow(QWidget* parent = nullptr);
    ~StudioWindow() override;

    // Starts reading a picture; the window shows it as it comes.
    void Open(const QString& path);
    // The commands, as their menu items run them.
    void ChooseAndOpen();
    void Save();
    void ProcessFolder();

    PreviewCanvas* Canvas() const { return canvas_; }
    SettingsPanel* Panel() const { return panel_; }
    FolderRunDialog* FolderDialog() const { return folderDialog_; }
    // The picture shown (null while none), and whether every row is read
    // and its screen measured.
    std::shared_ptr<const Picture> CurrentPicture() const { return picture_; }
    bool PictureReady() const { return measured_; }
    bool Saving() const;

signals:
    // The picture is read and measured.
    void PictureLoaded();
    // A save ended: written, or not (the user was told why).
    void SaveFinished(bool written, const QString& path);

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void BuildMenus();
    void SettingsChanged(const StudioSettings& settings);
    void Opened(std::shared_ptr<const Picture> picture, std::shared_ptr<const Overview> overview);
    void Loaded(const ScreenEstimate& estimate);
    void SaveDone(const BatchSummary& summary);
    // Why the filtered side cannot be shown with these settings; empty when it can.
    QString WhyCannotPreview() const;
    void ShowViewState();
    void UpdateActions();
    void Remember();

    StoredState state_;
    PreviewCanvas* canvas_;
    SettingsPanel* panel_;
    PictureLoader* loader_;
    EngineRun* saveRun_;
    FolderRunDialog* folderDialog_;
    QLabel* status_;
    QLabel* pictureInfo_;
    QLabel* zoomInfo_;
    QProgressBar* progress_;
    QAction* save_ = nullptr;
    std::shared_ptr<const Picture> picture_;
    QString path_;
    ScreenEstimate estimate_;
    bool measured_ = false;
    QString savingTo_;
    ItemReport saveReport_;
    bool closeAfterSave_ = false;
};
