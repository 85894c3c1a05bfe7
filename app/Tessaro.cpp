// Application start-up.
#include "app/Tessaro.h"

#include <QCoreApplication>
#include <cstdio>

#include "app/BusLoss.h"
#include "app/StartMode.h"
#include "ui/TessaroDlg.h"
#include "ui/automation/ObjectFactory.h"
#include "ui/platform/Application.h"
#include "ui/platform/ApplicationLock.h"

namespace {

// A start by the session bus for a client: the class factory is offered
// under its bus name. A process that cannot offer it must end at once and
// with a failure, or the bus keeps the client waiting for the name.
bool OfferAutomationObject()
{
    SetUserControl(false);
    QString whyNot;
    if (!ObjectFactory::RegisterAll(whyNot)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(ApplicationTitle()), qPrintable(whyNot));
        return false;
    }
    EndProcessWhenBusIsLost();
    return true;
}

// A user start: the server's registration is refreshed, whatever fails.
void RefreshAutomationRegistration()
{
    ObjectFactory::UpdateRegistryAll();
}

}  // namespace

CTessaroApp::CTessaroApp() = default;

CTessaroApp::~CTessaroApp() = default;

// Qt has no object-linking library to initialise and controls have one look,
// so start-up begins with the start mode.
bool CTessaroApp::InitInstance()
{
    const bool automation = StartModeOf(m_lpCmdLine) == StartMode::Automation;
    if (automation) {
        if (!OfferAutomationObject()) {
            m_nExitCode = 1;
            return false;
        }
    } else {
        RefreshAutomationRegistration();
    }

    CTessaroDlg dialog;
    m_pMainWnd = &dialog;
    dialog.DoModal();
    m_pMainWnd = nullptr;
    if (automation)
        ObjectFactory::RevokeAll();
    return false;
}
