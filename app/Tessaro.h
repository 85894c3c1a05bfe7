// The application object: start-up runs the main dialog as the main window
// and the process ends when it returns.
#pragma once

#include "ui/platform/Application.h"

class CTessaroApp : public Application {
public:
    CTessaroApp();
    ~CTessaroApp() override;

    // Runs the main dialog to its end; always false, as nothing follows it.
    bool InitInstance() override;
};
