// Application start-up.
#include "app/StartUp.h"

#include <QCoreApplication>
#include <cstdio>

#include "app/BusLoss.h"
#include "app/StartMode.h"
#include "ui/MainDialog.h"
#include "ui/automation/ObjectFactory.h"
#include "ui/automation/ServerLock.h"
#include "ui/automation/TessaroObject.h"

int RunTessaro(const QString& commandLine)
{
    const bool automation = StartModeOf(commandLine) == StartMode::Automation;
    ServerLock lock(automation);
    ObjectFactory factory(QLatin1String(TessaroObjectClsid), TessaroObject::Class, true,
                          QLatin1String(TessaroObjectProgId), lock);
    if (automation) {
        // A process that cannot offer the object must end at once and with a
        // failure, or the bus keeps the client waiting for the name.
        QString whyNot;
        if (!ObjectFactory::RegisterAll(whyNot)) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(QCoreApplication::applicationName()), qPrintable(whyNot));
            return 1;
        }
        EndProcessWhenBusIsLost();
    } else {
        // Whatever fails, the dialog runs.
        ObjectFactory::UpdateRegistryAll();
    }

    MainDialog dialog;
    QObject::connect(&lock, &ServerLock::HeldChanged, &dialog, &MainDialog::SetHeldByClient);
    QObject::connect(&lock, &ServerLock::ReleasedByClients, &dialog, &MainDialog::EndForClients);
    dialog.Run();
    if (automation)
        ObjectFactory::RevokeAll();
    return 0;
}
