// An object that automation clients hold on the session bus: the calls of
// IUnknown and IDispatch (interface Tessaro.Application), its references
// counted per client connection, and a dispatch interface with no names and
// no members.
#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>

class AutomationObject;
class ServerLock;

// What a class factory knows of a class before it creates an object of it.
struct AutomationClass {
    const char* className;
    // A new object, or null when there is no memory for one.
    AutomationObject* (*CreateObject)();
    // Its interface map, beyond IUnknown and IDispatch, which every
    // automation object answers.
    QStringList interfaceIds;
};

// True when objects of the class answer a query for iid.
bool ClassAnswers(const AutomationClass& runtimeClass, const QString& iid);

class AutomationObject : public QObject, protected QDBusContext {
    Q_OBJECT

public:
    AutomationObject();
    ~AutomationObject() override;

    virtual const AutomationClass& RuntimeClass() const = 0;

    // Puts the object on the bus at path, holding one reference for
    // client. Needs EnableAutomation; false when the path is taken.
    bool Export(const QDBusConnection& connection, const QString& path, const QString& client);
    // Holds lock for as long as the object lives.
    void HoldLock(ServerLock& lock);
    QString Path() const { return path_; }
    // The references all clients hold together.
    quint32 ReferenceCount() const { return total_; }
    quint32 ReferencesOf(const QString& client) const { return references_.value(client); }
    // How many live objects client holds a reference to.
    static int ObjectsHeldBy(const QString& client);

    // A client has left the bus: the references it held go, and objects
    // left without any are released.
    static void DropClient(const QString& client);

    // Tessaro.Application, as the bus calls it.
    QDBusObjectPath QueryInterface(const QString& iid);
    uint AddRef();
    uint Release();
    QList<int> GetIDsOfNames(const QStringList& names);
    QDBusVariant Invoke(int dispid, const QVariantList& arguments);

protected:
    // Makes the dispatch interface usable: without it the object cannot be
    // exported.
    void EnableAutomation();
    // Called once the last reference is gone and the client has its reply;
    // destroys the object.
    virtual void OnFinalRelease();

private:
    void AddReference(const QString& client);
    void DropReferences(const QString& client, quint32 count);
    void LastReferenceGone();
    QString Caller() const;

    QDBusConnection connection_{QString()};
    QString path_;
    QHash<QString, quint32> references_;  // by client connection
    quint32 total_ = 0;
    bool automationEnabled_ = false;
    QPointer<ServerLock> lock_;
};
