// Main dialog and About box.
#include "ui/TessaroDlg.h"

#include <QFile>
#include <QPainter>

#include "filter/FilterParams.h"
#include "job/ImageJob.h"
#include "res/Resource.h"
#include "ui/ChooseBmpFile.h"
#include "ui/DlgProxy.h"
#include "ui/ParametersEdit.h"
#include "ui/platform/DataExchange.h"
#include "ui/platform/MessageBox.h"
#include "ui/platform/ResourceLookup.h"
#include "ui/platform/SystemMenu.h"
#include "ui/platform/SystemMetrics.h"
#include "ui/platform/WaitCursor.h"

QPoint MinimisedIconPosition(QSize client, QSize icon)
{
    return {(client.width() - icon.width() + 1) / 2, (client.height() - icon.height() + 1) / 2};
}

CAboutDlg::CAboutDlg(QWidget* parent) : TemplateDialog(IDD_ABOUTBOX, parent)
{
}

CTessaroDlg::CTessaroDlg(QWidget* parent)
    : TemplateDialog(IDD_TESSARO_DIALOG, parent), m_hIcon(LoadIconResource(IDR_MAINFRAME))
{
    OnClicked(IDC_DPI300, [this] { OnToggleDpi300(); });
    OnClicked(IDC_TURBO, [this] { OnToggleTurbo(); });
    OnClicked(IDC_ADVANCED, [this] { OnAdvanced(); });
}

// Older proxies may still link here too, behind the one m_pAutoProxy names.
CTessaroDlg::~CTessaroDlg()
{
    if (m_pAutoProxy)
        UnlinkAutoProxies(this);
}

// Runs once, loading, when the dialog initialises; afterwards the flags
// follow the check boxes only through their click handlers.
void CTessaroDlg::DoDataExchange(DataExchange& dx)
{
    TemplateDialog::DoDataExchange(dx);
    ExchangeControl(dx, IDC_PROGRESS, m_progress);
    ExchangeCheck(dx, IDC_DPI300, m_bDpi300);
    ExchangeCheck(dx, IDC_TURBO, m_bTurbo);
}

bool CTessaroDlg::OnInitDialog()
{
    TemplateDialog::OnInitDialog();

    if (SystemMenu* menu = GetSystemMenu()) {
        const QString aboutItem = LoadStringResource(IDS_ABOUTBOX);
        if (!aboutItem.isEmpty()) {
            menu->AppendSeparator();
            menu->AppendItem(IDM_ABOUTBOX, aboutItem);
        }
    }
    // One icon holds both the big and the small image.
    setWindowIcon(m_hIcon);
    return true;  // the focus goes to "Load Image"
}

void CTessaroDlg::OnSysCommand(unsigned commandId, long param)
{
    if ((commandId & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDlg about;
        about.DoModal();
    } else {
        TemplateDialog::OnSysCommand(commandId, param);
    }
}

void CTessaroDlg::OnPaint()
{
    if (!isMinimized()) {
        TemplateDialog::OnPaint();
        return;
    }
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    const QSize iconSize = SystemIconSize();
    painter.drawPixmap(MinimisedIconPosition(size(), iconSize), m_hIcon.pixmap(iconSize));
}

QIcon CTessaroDlg::OnQueryDragIcon() const
{
    return m_hIcon;
}

void CTessaroDlg::OnClose()
{
    if (m_pAutoProxy) {
        hide();  // the modal run goes on, out of sight
        return;
    }
    TemplateDialog::OnClose();
}

void CTessaroDlg::OnToggleDpi300()
{
    m_bDpi300 = m_bDpi300 == 0 ? 1 : 0;
}

void CTessaroDlg::OnToggleTurbo()
{
    m_bTurbo = m_bTurbo == 0 ? 1 : 0;
}

// The parameters dialog's values are taken however it was closed.
void CTessaroDlg::OnAdvanced()
{
    CParametersEdit parameters(m_parameters);
    parameters.DoModal();
    m_parameters.lumaCenter = parameters.m_nLumaCenter;
    m_parameters.lumaExtent = parameters.m_nLumaExtent;
    m_parameters.varianceThreshold = parameters.m_nVarianceThreshold;
    m_parameters.varianceExtent = parameters.m_nVarianceExtent;
}

// The job runs here, on the dialog's thread; the dialog stays open.
void CTessaroDlg::OnOK()
{
    RunImageJob(*this, {m_parameters, m_bDpi300 != 0, m_bTurbo != 0});
}

void CTessaroDlg::OnCancel()
{
    if (m_pAutoProxy) {
        hide();
        return;
    }
    TemplateDialog::OnCancel();
}

bool CTessaroDlg::ChooseInputFile(std::string& path, std::string& name)
{
    return ChooseBmpFile(path, name, 1) != 0;
}

bool CTessaroDlg::ChooseOutputFile(std::string& path, std::string& name)
{
    return ChooseBmpFile(path, name, 0) != 0;
}

void CTessaroDlg::ShowWarning(const std::string& text)
{
    // Paths in the text are in the file system's encoding.
    ShowWarningBox(QFile::decodeName(QByteArray::fromStdString(text)));
}

void CTessaroDlg::SetProgressRange(std::int64_t lower, std::int64_t upper)
{
    m_progress.SetRange(lower, upper);
}

void CTessaroDlg::SetProgressPos(std::int64_t position)
{
    m_progress.SetPos(position);
}

void CTessaroDlg::BeginWaitCursor()
{
    ::BeginWaitCursor();
}

void CTessaroDlg::EndWaitCursor()
{
    ::EndWaitCursor();
}
