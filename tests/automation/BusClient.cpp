// Bus client.
#include "tests/automation/BusClient.h"

#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QEventLoop>
#include <QTimer>

namespace {

// In milliseconds. The guard timer in Call adds 5000 to it and so fires at 25000, after the call's
// own limit.
constexpr int CallTimeoutMs = 20000;

}  // namespace

// Qt hands back the existing connection when the name is already in use, so clients that are to
// count as separate on the bus need different names.
BusClient::BusClient(const QString& connectionName)
    : name_(connectionName), connection_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName))
{
}

BusClient::BusClient(const QString& connectionName, const QString& address)
    : name_(connectionName), connection_(QDBusConnection::connectToBus(address, connectionName))
{
}

BusClient::~BusClient()
{
    Disconnect();
}

// Can be called again, also by the destructor after an explicit call: the emptied name makes the
// second pass skip the bus, so it cannot close a connection opened under the same name since.
void BusClient::Disconnect()
{
    // The connection closes once no QDBusConnection refers to it.
    connection_ = QDBusConnection(QString());
    if (!name_.isEmpty())
        QDBusConnection::disconnectFromBus(name_);
    name_.clear();
}

// Other events of this thread are handled while the loop runs, so slots and timers of the caller's
// objects may run before this returns.
QDBusMessage BusClient::Call(const QString& service, const QString& path, const QString& interface,
                             const QString& method, const QVariantList& arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
    call.setArguments(arguments);
    QDBusPendingCall pending = connection_.asyncCall(call, CallTimeoutMs);
    // A call that could not be sent is finished at once with an error, and needs no loop.
    if (!pending.isFinished()) {
        // Watcher, loop and timer end with this block: the timer is bound to the loop, so it does
        // nothing once the loop is destroyed.
        QDBusPendingCallWatcher watcher(pending);
        QEventLoop loop;
        QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
        // The call's own timeout ends it; this one only guards against a
        // reply that never comes through.
        QTimer::singleShot(CallTimeoutMs + 5000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return pending.reply();
}

QDBusMessage BusClient::CreateInstance(const QString& service, const QString& clsid, const QString& iid)
{
    return Call(service, FactoryPath, QStringLiteral("Tessaro.ClassFactory"), QStringLiteral("CreateInstance"),
                {clsid, iid});
}

QDBusMessage BusClient::OnObject(const QString& service, const QString& path, const QString& method,
                                 const QVariantList& arguments)
{
    return Call(service, path, QStringLiteral("Tessaro.Application"), method, arguments);
}

QDBusMessage BusClient::AskBus(const QString& method, const QVariantList& arguments)
{
    return Call(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                QStringLiteral("org.freedesktop.DBus"), method, arguments);
}

// The flag is passed as unsigned because the bus expects the signature "su"; a plain 4 would go
// out as a signed integer.
bool BusClient::RequestName(const QString& name)
{
    // Flag 4: fail rather than queue.
    const QDBusMessage reply = AskBus(QStringLiteral("RequestName"), {name, 4u});
    // 1 means that this connection has become the owner. A name held by another client gives 3,
    // and one this connection already owns gives 4, so both return false.
    return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toUInt() == 1;
}

// False also when the bus could not be asked.
bool BusClient::NameHasOwner(const QString& name)
{
    const QDBusMessage reply = AskBus(QStringLiteral("NameHasOwner"), {name});
    return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool();
}

bool BusClient::IsActivatable(const QString& name)
{
    const QDBusMessage reply = AskBus(QStringLiteral("ListActivatableNames"));
    return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toStringList().contains(name);
}

// The answer is dropped, but the call still waits for it, so the bus has replied by the time this
// returns.
void BusClient::ReloadConfig()
{
    AskBus(QStringLiteral("ReloadConfig"));
}

// The bus answers with an error for a name without an owner, which becomes the empty string here.
QString BusClient::NameOwner(const QString& name)
{
    const QDBusMessage reply = AskBus(QStringLiteral("GetNameOwner"), {name});
    return reply.type() == QDBusMessage::ReplyMessage ? reply.arguments().value(0).toString() : QString();
}

uint BusClient::ProcessOf(const QString& name)
{
    const QDBusMessage reply = AskBus(QStringLiteral("GetConnectionUnixProcessID"), {name});
    return reply.type() == QDBusMessage::ReplyMessage ? reply.arguments().value(0).toUInt() : 0;
}

QString ErrorOf(const QDBusMessage& reply)
{
    if (reply.type() == QDBusMessage::ReplyMessage)
        return QStringLiteral("reply");
    return reply.errorName() + QStringLiteral(": ") + reply.errorMessage();
}
