// The automation object "Tessaro.Application" and its class factory. The
// object has no members; its whole effect is on the process: while a client
// holds it, the main dialog hides instead of closing, and releasing it ends
// a process started for the client.
#pragma once

#include "ui/automation/AutomationObject.h"
#include "ui/automation/ObjectFactory.h"

class CTessaroDlg;

inline constexpr char CLSID_Tessaro[] = "{6F1C2D84-90AB-4E57-B3D2-7A1E5C08B9F4}";
inline constexpr char IID_ITessaro[] = "{6F1C2D86-90AB-4E57-B3D2-7A1E5C08B9F4}";
inline constexpr char ProgID_Tessaro[] = "Tessaro.Application";

class CTessaroDlgAutoProxy : public AutomationObject {
    Q_OBJECT

public:
    // Takes the application lock and links itself both ways with the main
    // dialog, which is the application's main window whenever a client's
    // request can arrive.
    CTessaroDlgAutoProxy();
    ~CTessaroDlgAutoProxy() override;

    static const AutomationClass classCTessaroDlgAutoProxy;
    const AutomationClass& GetRuntimeClass() const override;

    CTessaroDlg* m_pDialog = nullptr;  // not owned; cleared by the dialog if it goes first
};

// The dialog is going: no proxy links to it any more.
void UnlinkAutoProxies(CTessaroDlg* dialog);

// The process's one class factory for CTessaroDlgAutoProxy, single use.
extern ObjectFactory TessaroFactory;
