// An automation client on a session bus connection of its own. Each call
// waits for its reply in a local event loop, so that a server in the same
// process can answer it, and never longer than a timeout, after which the
// reply is a NoReply error.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <QVariantList>

// What the tests expect, from the published identifiers.
inline const QString TessaroName = QStringLiteral("Tessaro.Application");
inline const QString FactoryPath = QStringLiteral("/Tessaro/Application");
inline const QString TessaroClsid = QStringLiteral("{6F1C2D84-90AB-4E57-B3D2-7A1E5C08B9F4}");
inline const QString TessaroIid = QStringLiteral("{6F1C2D86-90AB-4E57-B3D2-7A1E5C08B9F4}");
inline const QString IUnknownIid = QStringLiteral("{00000000-0000-0000-C000-000000000046}");
inline const QString IDispatchIid = QStringLiteral("{00020400-0000-0000-C000-000000000046}");

class BusClient {
public:
    explicit BusClient(const QString& connectionName);
    // On the bus at address instead of the session bus.
    BusClient(const QString& connectionName, const QString& address);
    ~BusClient();
    BusClient(const BusClient&) = delete;
    BusClient& operator=(const BusClient&) = delete;

    bool IsConnected() const { return connection_.isConnected(); }
    QString UniqueName() const { return connection_.baseService(); }
    // Leaves the bus without releasing anything, as a client that dies.
    void Disconnect();

    QDBusMessage Call(const QString& service, const QString& path, const QString& interface, const QString& method,
                      const QVariantList& arguments = {});
    QDBusMessage CreateInstance(const QString& service, const QString& clsid, const QString& iid);
    // A call of Tessaro.Application on the object at path.
    QDBusMessage OnObject(const QString& service, const QString& path, const QString& method,
                          const QVariantList& arguments = {});

    // Questions to the bus itself.
    bool RequestName(const QString& name);
    bool NameHasOwner(const QString& name);
    bool IsActivatable(const QString& name);
    // Has the bus read its configuration and activation files again.
    void ReloadConfig();
    QString NameOwner(const QString& name);  // empty when none
    uint ProcessOf(const QString& name);     // 0 when unknown

private:
    QDBusMessage AskBus(const QString& method, const QVariantList& arguments = {});

    QString name_;
    QDBusConnection connection_;
};

// The error name and message of a reply, or "reply" for a success.
QString ErrorOf(const QDBusMessage& reply);
