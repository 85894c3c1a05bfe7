// Ending with the bus.
#include "app/BusLoss.h"

#include <QDBusConnection>
#include <QObject>
#include <cstdio>
#include <unistd.h>

namespace {

class BusLossWatch : public QObject {
    Q_OBJECT

public slots:
    // Dialogs may be open at any depth of modal runs; none of them matters
    // to anyone now, so the process ends at once.
    void OnDisconnected()
    {
        std::fflush(nullptr);
        _exit(0);
    }
};

}  // namespace

void EndProcessWhenBusIsLost()
{
    static BusLossWatch* watch = nullptr;
    if (watch)
        return;
    watch = new BusLossWatch;
    // libdbus reports the loss of the connection as this local signal.
    QDBusConnection::sessionBus().connect(QString(), QStringLiteral("/org/freedesktop/DBus/Local"),
                                          QStringLiteral("org.freedesktop.DBus.Local"), QStringLiteral("Disconnected"),
                                          watch, SLOT(OnDisconnected()));
}

#include "BusLoss.moc"
