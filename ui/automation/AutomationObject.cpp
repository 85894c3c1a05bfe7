// Automation objects on the bus.
#include "ui/automation/AutomationObject.h"

#include <QDBusMessage>
#include <QHash>
#include <QSet>

#include "tessaro_application_adaptor.h"
#include "ui/automation/AutomationError.h"
#include "ui/automation/ClientWatch.h"
#include "ui/automation/Guid.h"
#include "ui/automation/ServerLock.h"

namespace {

// Objects enter this set in their constructor and leave it in their destructor; it owns none of
// them. DropClient walks it to find what a departed client held.
QSet<AutomationObject*>& LiveObjects()
{
    static QSet<AutomationObject*> objects;
    return objects;
}

// By client connection: how many live objects it holds a reference to.
QHash<QString, int>& HeldCounts()
{
    static QHash<QString, int> counts;
    return counts;
}

// Counts objects, not references: a client with three references to each of two objects stands at
// 2. The entry goes at zero, so clients that have left take no room.
void CountHolding(const QString& client, int change)
{
    QHash<QString, int>& counts = HeldCounts();
    const auto count = counts.find(client);
    if (count == counts.end())
        counts.insert(client, change);
    else if ((*count += change) == 0)
        counts.erase(count);
}

}  // namespace

bool ClassAnswers(const AutomationClass& runtimeClass, const QString& iid)
{
    if (IsEqualGuid(iid, QLatin1String(IID_IUnknown)) || IsEqualGuid(iid, QLatin1String(IID_IDispatch)))
        return true;
    for (const QString& known : runtimeClass.interfaceIds) {
        if (IsEqualGuid(iid, known))
            return true;
    }
    return false;
}

AutomationObject::AutomationObject()
{
    LiveObjects().insert(this);
}

AutomationObject::~AutomationObject()
{
    LiveObjects().remove(this);
    // Does something only when the object is destroyed while clients still hold it; after a last
    // Release the table is already empty.
    for (auto held = references_.cbegin(); held != references_.cend(); ++held)
        CountHolding(held.key(), -1);
    // A total of zero means that LastReferenceGone has already taken the path off the bus, or that
    // the object never got there.
    if (!path_.isEmpty() && total_ != 0)
        connection_.unregisterObject(path_);
    if (lock_)
        lock_->Unlock();
}

int AutomationObject::ObjectsHeldBy(const QString& client)
{
    return HeldCounts().value(client);
}

void AutomationObject::HoldLock(ServerLock& lock)
{
    // The destructor unlocks once, so a second call must not lock again.
    if (lock_)
        return;
    lock_ = &lock;
    lock.Lock();
}

void AutomationObject::EnableAutomation()
{
    if (automationEnabled_)
        return;
    // The adaptor is a child of this object and is deleted with it. It must exist before
    // registerObject, which exports the adaptors it finds.
    new ApplicationAdaptor(this);
    automationEnabled_ = true;
}

bool AutomationObject::Export(const QDBusConnection& connection, const QString& path, const QString& client)
{
    // Set first, because AddReference watches the client on this connection. When registering
    // fails, path_ stays empty and no reference is counted, so the caller can simply delete the
    // object.
    connection_ = connection;
    if (!automationEnabled_ || !connection_.registerObject(path, this, QDBusConnection::ExportAdaptors))
        return false;
    path_ = path;
    AddReference(client);
    return true;
}

void AutomationObject::DropClient(const QString& client)
{
    // Objects left without references are destroyed later, not here.
    for (AutomationObject* object : LiveObjects()) {
        // value gives 0 for a client without an entry and does not insert one.
        const quint32 held = object->references_.value(client);
        if (held == 0)
            continue;
        object->DropReferences(client, held);
        if (object->total_ == 0)
            object->LastReferenceGone();
    }
}

QDBusObjectPath AutomationObject::QueryInterface(const QString& iid)
{
    if (!ClassAnswers(RuntimeClass(), iid)) {
        sendErrorReply(QLatin1String(NoInterfaceError.name),
                       ErrorMessage(NoInterfaceError, QStringLiteral("the object does not answer %1").arg(iid)));
        return {};
    }
    // The same path serves every interface, so a successful query only adds a reference that the
    // client must release.
    AddReference(Caller());
    return QDBusObjectPath(path_);
}

uint AutomationObject::AddRef()
{
    AddReference(Caller());
    // The total over all clients: if one holds 2 and another 1, the next AddRef returns 4.
    return total_;
}

uint AutomationObject::Release()
{
    const QString client = Caller();
    // A client can give back only its own references, however many others hold the object.
    const auto held = references_.find(client);
    if (held == references_.end() || *held == 0) {
        sendErrorReply(QLatin1String(NotHeldError.name),
                       ErrorMessage(NotHeldError, QStringLiteral("%1 holds no reference to %2").arg(client, path_)));
        return 0;
    }
    DropReferences(client, 1);
    if (total_ != 0)
        return total_;
    // The client hears that the count is zero before anything of the object
    // goes, since going may end the process.
    setDelayedReply(true);
    // Sent by hand, since a returned value would go out only after this method ends. The
    // delayed-reply mark keeps Qt from sending the 0 below as a second reply.
    connection().send(message().createReply(QVariant::fromValue(0u)));
    LastReferenceGone();
    return 0;
}

QList<int> AutomationObject::GetIDsOfNames(const QStringList& names)
{
    // The error reply takes the place of the empty list returned below. With no names given,
    // value(0) yields an empty string.
    sendErrorReply(
        QLatin1String(UnknownNameError.name),
        ErrorMessage(UnknownNameError, QStringLiteral("the object has no member named \"%1\"").arg(names.value(0))));
    return {};
}

QDBusVariant AutomationObject::Invoke(int dispid, const QVariantList&)
{
    sendErrorReply(QLatin1String(MemberNotFoundError.name),
                   ErrorMessage(MemberNotFoundError, QStringLiteral("the object has no member %1").arg(dispid)));
    return {};
}

void AutomationObject::OnFinalRelease()
{
    // Objects must therefore come from new; the event loop calls this, with no method of the
    // object still running.
    delete this;
}

void AutomationObject::AddReference(const QString& client)
{
    // Watched before the reply that hands the client its reference.
    WatchClient(connection_, client);
    // A new entry starts at 0, so only the client's first reference counts the object as held.
    if (++references_[client] == 1)
        CountHolding(client, 1);
    ++total_;
}

void AutomationObject::DropReferences(const QString& client, quint32 count)
{
    // The client must hold at least count references, which both callers check first. With 3 held,
    // dropping 1 leaves the entry at 2; dropping 3 removes it.
    const auto held = references_.find(client);
    if ((*held -= count) == 0) {
        references_.erase(held);
        CountHolding(client, -1);
    }
    total_ -= count;
}

// Off the bus at once, so no call reaches an object on its way out; the
// final release waits for the event loop, after the current call's reply.
void AutomationObject::LastReferenceGone()
{
    connection_.unregisterObject(path_);
    // Queued with this object as context, so the call is discarded if the object is destroyed
    // earlier.
    QMetaObject::invokeMethod(
        this, [this] { OnFinalRelease(); }, Qt::QueuedConnection);
}

QString AutomationObject::Caller() const
{
    // The sender's connection name, or empty outside a bus call, where there is no message to ask.
    return calledFromDBus() ? message().service() : QString();
}
