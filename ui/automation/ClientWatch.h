// Watches the connections of automation clients, so that the references a
// client holds go with it when it leaves the bus, as a COM server reclaims
// the objects of dead clients.
#pragma once

#include <QDBusConnection>
#include <QString>

// Starts watching client, unless that is done already. Called before the
// call that gives the client its first reference is answered; a client gone
// even before that loses its references from the event loop.
void WatchClient(const QDBusConnection& connection, const QString& client);
