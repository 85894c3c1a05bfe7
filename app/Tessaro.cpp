// Application start-up.
#include "app/Tessaro.h"

#include <QCoreApplication>

#include "app/StartMode.h"
#include "ui/TessaroDlg.h"

namespace {

// The places of the two start modes. The automation server that fills them
// does not exist yet, so both starts run the same way for now.
void OfferAutomationObject()
{
}

void RefreshAutomationRegistration()
{
}

}  // namespace

CTessaroApp::CTessaroApp() = default;

CTessaroApp::~CTessaroApp() = default;

// Qt has no object-linking library to initialise and controls have one look,
// so start-up begins with the start mode.
bool CTessaroApp::InitInstance()
{
    if (StartModeOf(CommandLineText(QCoreApplication::arguments())) == StartMode::Automation)
        OfferAutomationObject();
    else
        RefreshAutomationRegistration();

    CTessaroDlg dialog;
    m_pMainWnd = &dialog;
    dialog.DoModal();
    m_pMainWnd = nullptr;
    return false;
}
