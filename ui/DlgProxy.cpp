// Automation proxy and class factory.
#include "ui/DlgProxy.h"

#include <QList>
#include <new>

#include "ui/TessaroDlg.h"
#include "ui/platform/Application.h"
#include "ui/platform/ApplicationLock.h"

namespace {

// Oldest first. The dialog links to the newest proxy linked to it.
QList<CTessaroDlgAutoProxy*>& LiveProxies()
{
    static QList<CTessaroDlgAutoProxy*> proxies;
    return proxies;
}

CTessaroDlgAutoProxy* NewestProxyLinkedTo(const CTessaroDlg* dialog)
{
    const QList<CTessaroDlgAutoProxy*>& proxies = LiveProxies();
    for (auto proxy = proxies.crbegin(); proxy != proxies.crend(); ++proxy) {
        if ((*proxy)->m_pDialog == dialog)
            return *proxy;
    }
    return nullptr;
}

// Null when memory runs out, for the object or anything its construction
// allocates.
AutomationObject* CreateProxy()
{
    try {
        return new CTessaroDlgAutoProxy;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace

const AutomationClass CTessaroDlgAutoProxy::classCTessaroDlgAutoProxy{
    "CTessaroDlgAutoProxy", CreateProxy, {QLatin1String(IID_ITessaro)}};

ObjectFactory TessaroFactory(QLatin1String(CLSID_Tessaro), CTessaroDlgAutoProxy::classCTessaroDlgAutoProxy, true,
                             QLatin1String(ProgID_Tessaro));

// What allocates comes first: a construction that fails has then changed
// nothing.
CTessaroDlgAutoProxy::CTessaroDlgAutoProxy()
{
    EnableAutomation();
    LiveProxies().append(this);
    LockApp();
    Application* app = Application::Instance();
    m_pDialog = qobject_cast<CTessaroDlg*>(app ? app->m_pMainWnd : nullptr);
    if (m_pDialog)
        m_pDialog->m_pAutoProxy = this;
}

CTessaroDlgAutoProxy::~CTessaroDlgAutoProxy()
{
    LiveProxies().removeOne(this);
    // An older proxy still linked to the dialog takes this one's place.
    if (m_pDialog && m_pDialog->m_pAutoProxy == this)
        m_pDialog->m_pAutoProxy = NewestProxyLinkedTo(m_pDialog);
    UnlockApp();
}

const AutomationClass& CTessaroDlgAutoProxy::GetRuntimeClass() const
{
    return classCTessaroDlgAutoProxy;
}

void UnlinkAutoProxies(CTessaroDlg* dialog)
{
    for (CTessaroDlgAutoProxy* proxy : LiveProxies()) {
        if (proxy->m_pDialog == dialog)
            proxy->m_pDialog = nullptr;
    }
}
