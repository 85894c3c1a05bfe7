// Class factories.
#include "ui/automation/ObjectFactory.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QList>

#include "tessaro_classfactory_adaptor.h"
#include "ui/automation/ActivationFile.h"
#include "ui/automation/AutomationError.h"
#include "ui/automation/Guid.h"
#include "ui/automation/RegistryEntries.h"
#include "ui/automation/ServerLock.h"

namespace {

// Factories add and remove themselves here, and the static functions walk them in order of
// construction. The list does not own them.
QList<ObjectFactory*>& Factories()
{
    static QList<ObjectFactory*> factories;
    return factories;
}

// Objects are numbered in the process, whichever factory made them.
int lastObjectNumber = 0;

// The switch the bus starts a server with.
constexpr char EmbeddingSwitch[] = "-Embedding";

}  // namespace

// The class and the lock are kept by reference and must outlive the factory. Nothing reaches the
// bus before RegisterAll.
ObjectFactory::ObjectFactory(const QString& clsid, const AutomationClass& runtimeClass, bool multipleInstance,
                             const QString& progId, ServerLock& lock)
    : clsid_(clsid), runtimeClass_(runtimeClass), multipleInstance_(multipleInstance), progId_(progId), lock_(lock)
{
    Factories().append(this);
}

ObjectFactory::~ObjectFactory()
{
    Factories().removeOne(this);
}

QString ObjectFactory::ObjectPath() const
{
    // replace changes the string in place, so it works on a copy of the ProgID.
    return u'/' + QString(progId_).replace(u'.', u'/');
}

bool ObjectFactory::RegisterAll(QString& whyNot)
{
    QDBusConnection connection = QDBusConnection::sessionBus();
    if (!connection.isConnected()) {
        whyNot = QStringLiteral("no session bus: %1").arg(connection.lastError().message());
        return false;
    }
    // All or nothing: one failure takes back the factories registered before it, and Revoke passes
    // over those not yet registered.
    for (ObjectFactory* factory : Factories()) {
        if (!factory->Register(connection, whyNot)) {
            RevokeAll();
            return false;
        }
    }
    return true;
}

void ObjectFactory::RevokeAll()
{
    for (ObjectFactory* factory : Factories())
        factory->Revoke();
    // A round trip: every message sent before it, the last reply to a client
    // among them, has left the process when the bus answers.
    QDBusConnection connection = QDBusConnection::sessionBus();
    if (connection.isConnected())
        connection.interface()->serviceOwner(QStringLiteral("org.freedesktop.DBus"));
}

bool ObjectFactory::UpdateRegistryAll()
{
    // The running executable's own path goes into both the registry entries and the activation
    // file.
    const QString server = QCoreApplication::applicationFilePath();
    bool allWritten = true;
    for (ObjectFactory* factory : Factories()) {
        const QString& progId = factory->progId_;
        // A failed write stops that factory's update.
        const bool written =
            RegisterServerClass(factory->clsid_, progId, server) &&
            WriteActivationFile(progId, ActivationFileText(progId, server, QLatin1String(EmbeddingSwitch)));
        // A failure is remembered, but the remaining factories are still updated.
        allWritten = allWritten && written;
    }
    return allWritten;
}

bool ObjectFactory::Register(QDBusConnection bus, QString& whyNot)
{
    // Registering again is harmless and counts as success.
    if (exported_)
        return true;
    // Exported before the name is taken, so the first call finds it.
    auto exported = std::make_unique<ClassFactoryObject>(*this, bus);
    // The adaptor belongs to the exported object and must be there before registerObject looks for
    // adaptors.
    new ClassFactoryAdaptor(exported.get());
    if (!bus.registerObject(ObjectPath(), exported.get(), QDBusConnection::ExportAdaptors)) {
        whyNot = QStringLiteral("the object path %1 is taken").arg(ObjectPath());
        return false;
    }
    // Without queueing or replacement the answer is final: this process owns the name now, or the
    // registration fails.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = bus.interface()->registerService(
        progId_, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    // An invalid reply means the call itself failed; a valid one with another value means someone
    // else has the name. Either way the path is given back.
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        bus.unregisterObject(ObjectPath());
        whyNot = reply.isValid()
                     ? QStringLiteral("the bus name %1 is taken").arg(progId_)
                     : QStringLiteral("the bus name %1 cannot be taken: %2").arg(progId_, reply.error().message());
        return false;
    }
    exported->SetHoldsName(true);
    // Stored last, so a non-null exported_ means that the path and the name were both obtained.
    exported_ = std::move(exported);
    return true;
}

void ObjectFactory::Revoke()
{
    if (!exported_)
        return;
    // A copy of the connection, taken while the exported object still exists. The name is given
    // back only if still held, as a single-use factory may have given it up in CreateInstance.
    QDBusConnection bus = exported_->Connection();
    bus.unregisterObject(ObjectPath());
    if (exported_->HoldsName())
        bus.interface()->unregisterService(progId_);
    exported_.reset();
}

ClassFactoryObject::ClassFactoryObject(ObjectFactory& factory, const QDBusConnection& connection)
    : factory_(factory), connection_(connection)
{
}

QDBusObjectPath ClassFactoryObject::CreateInstance(const QString& clsid, const QString& iid)
{
    if (!IsEqualGuid(clsid, factory_.Clsid())) {
        Fail(ClassNotAvailableError, QStringLiteral("this factory makes %1, not %2").arg(factory_.Clsid(), clsid));
        return {};
    }
    // Asked of the class, before an object exists whose release would drop
    // the application lock.
    if (!ClassAnswers(factory_.RuntimeClass(), iid)) {
        Fail(NoInterfaceError, QStringLiteral("%1 does not answer %2").arg(factory_.ProgId(), iid));
        return {};
    }
    // One client cannot take all of the server's memory.
    const QString client = message().service();
    // A client with 1023 objects gets one more; with 1024 it is refused. Objects from every
    // factory count, and extra references to the same object do not.
    if (AutomationObject::ObjectsHeldBy(client) >= MaxObjectsPerClient) {
        Fail(OutOfMemoryError, QStringLiteral("%1 already holds %2 objects, the most one connection may hold")
                                   .arg(client)
                                   .arg(MaxObjectsPerClient));
        return {};
    }
    AutomationObject* object = factory_.RuntimeClass().CreateObject();
    if (!object) {
        Fail(OutOfMemoryError, QStringLiteral("no memory for a new %1").arg(factory_.ProgId()));
        return {};
    }
    // Raised before use, so the first object of Tessaro.Application is /Tessaro/Application/1. A
    // failed export uses up its number too.
    const QString path = factory_.ObjectPath() + u'/' + QString::number(++lastObjectNumber);
    // Export counts the client's first reference, which the returned path hands over; the client
    // releases it without an AddRef of its own.
    if (!object->Export(connection_, path, client)) {
        delete object;
        Fail(FailedError, QStringLiteral("%1 cannot be put on the bus").arg(path));
        return {};
    }
    // Locked only after the export succeeded, so the object deleted above never touched the lock.
    object->HoldLock(factory_.Lock());
    // Single use: the next client's call to the name starts a new process,
    // while this client goes on talking to the reply's sender.
    if (factory_.MultipleInstance() && holdsName_) {
        // Only the name goes; the factory's path stays registered until Revoke. Clearing
        // holdsName_ keeps Revoke from giving up a name that another process may own by then.
        connection_.interface()->unregisterService(factory_.ProgId());
        holdsName_ = false;
    }
    return QDBusObjectPath(path);
}

void ClassFactoryObject::Fail(const AutomationError& error, const QString& detail)
{
    // Callers return an empty result right after this, and the error reply is what the client gets
    // instead.
    sendErrorReply(QLatin1String(error.name), ErrorMessage(error, detail));
}
