// The tool's main dialog: "Load Image" runs the image job with the "300 dpi"
// and "Turbo" flags and the progress bar, "Advanced" edits the filter
// parameters, "Quit" ends the tool, and the system menu opens the About box.
// While an automation proxy is alive the dialog hides instead of closing.
#pragma once

#include <QIcon>
#include <QPoint>
#include <QSize>

#include "filter/FilterParams.h"
#include "job/ImageJobUi.h"
#include "ui/platform/ProgressControl.h"
#include "ui/platform/TemplateDialog.h"

class CTessaroDlgAutoProxy;

// Where the minimised dialog draws its icon: centred in the client area,
// with signed division truncating toward zero, so a client narrower than the
// icon puts it partly outside (client width 20, icon 32: x = -11 / 2 = -5).
QPoint MinimisedIconPosition(QSize client, QSize icon);

// The About box: texts and an OK button, no behaviour of its own.
class CAboutDlg : public TemplateDialog {
    Q_OBJECT

public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};

class CTessaroDlg : public TemplateDialog, public ImageJobUi {
    Q_OBJECT

public:
    explicit CTessaroDlg(QWidget* parent = nullptr);
    ~CTessaroDlg() override;

    void DoDataExchange(DataExchange& dx) override;
    bool OnInitDialog() override;

    // Message map.
    void OnSysCommand(unsigned commandId, long param) override;
    void OnPaint() override;
    QIcon OnQueryDragIcon() const;
    void OnClose() override;
    void OnToggleDpi300();
    void OnToggleTurbo();
    void OnAdvanced();
    void OnOK() override;      // "Load Image", or Enter
    void OnCancel() override;  // "Quit", Escape, or the close box

    // What the image job asks of the dialog.
    bool ChooseInputFile(std::string& path, std::string& name) override;
    bool ChooseOutputFile(std::string& path, std::string& name) override;
    void ShowWarning(const std::string& text) override;
    void SetProgressRange(std::int64_t lower, std::int64_t upper) override;
    void SetProgressPos(std::int64_t position) override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;

    ProgressControl m_progress;
    int m_bDpi300 = 0;                                    // follows the "300 dpi" box through its clicks only
    int m_bTurbo = 0;                                     // likewise for "Turbo"
    FilterParameters m_parameters = DefaultFilterParams;  // what "Advanced" last left, for the next job
    CTessaroDlgAutoProxy* m_pAutoProxy = nullptr;         // not owned; set by the automation proxy
    QIcon m_hIcon;
};
