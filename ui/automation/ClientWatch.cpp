// Client connection watch.
#include "ui/automation/ClientWatch.h"

#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QTimer>

#include "ui/automation/AutomationObject.h"

namespace {

QDBusServiceWatcher& Watcher()
{
    static auto* watcher = [] {
        auto* w = new QDBusServiceWatcher;
        w->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
        QObject::connect(w, &QDBusServiceWatcher::serviceUnregistered, w, [w](const QString& client) {
            w->removeWatchedService(client);
            AutomationObject::DropClient(client);
        });
        return w;
    }();
    return *watcher;
}

}  // namespace

void WatchClient(const QDBusConnection& connection, const QString& client)
{
    if (client.isEmpty())
        return;
    QDBusServiceWatcher& watcher = Watcher();
    if (watcher.connection().name() != connection.name())
        watcher.setConnection(connection);
    if (watcher.watchedServices().contains(client))
        return;
    watcher.addWatchedService(client);
    // The bus sends the watch's match rule before this question, so a client
    // that is still there now will be reported when it goes.
    if (!connection.interface()->isServiceRegistered(client).value()) {
        QTimer::singleShot(0, &watcher, [client] {
            Watcher().removeWatchedService(client);
            AutomationObject::DropClient(client);
        });
    }
}
