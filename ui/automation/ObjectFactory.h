// Class factories: how clients create automation objects by class
// identifier. Each factory is exported on the session bus at the path of
// its ProgID ("Tessaro.Application": /Tessaro/Application, interface
// Tessaro.ClassFactory) under its ProgID as bus name, for a start by the
// system; for a user start its registry entries are refreshed instead.
#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>
#include <memory>

#include "ui/automation/AutomationObject.h"

struct AutomationError;
class ClassFactoryObject;
class ServerLock;

// The most live objects one client connection may hold; past it, creating
// one more fails as if memory had run out.
inline constexpr int MaxObjectsPerClient = 1024;

class ObjectFactory {
public:
    // A single-use factory (multipleInstance true) serves one client: its
    // bus name is given up after the first object it creates, so the next
    // client's call starts a new process. Every object it creates holds lock.
    ObjectFactory(const QString& clsid, const AutomationClass& runtimeClass, bool multipleInstance,
                  const QString& progId, ServerLock& lock);
    ~ObjectFactory();
    ObjectFactory(const ObjectFactory&) = delete;
    ObjectFactory& operator=(const ObjectFactory&) = delete;

    const QString& Clsid() const { return clsid_; }
    const QString& ProgId() const { return progId_; }
    const AutomationClass& RuntimeClass() const { return runtimeClass_; }
    bool MultipleInstance() const { return multipleInstance_; }
    ServerLock& Lock() const { return lock_; }
    // The ProgID's dots as slashes: "/Tessaro/Application".
    QString ObjectPath() const;

    // Exports every factory on the session bus and takes their bus names.
    // False, with the reason in whyNot, when there is no session bus or a
    // name is taken; nothing stays registered then.
    static bool RegisterAll(QString& whyNot);
    // Takes every factory off the bus, and waits until what the process
    // sent before has reached the bus.
    static void RevokeAll();
    // Writes every factory's registry entries; false when one failed.
    static bool UpdateRegistryAll();

private:
    bool Register(QDBusConnection bus, QString& whyNot);
    void Revoke();

    QString clsid_;
    const AutomationClass& runtimeClass_;
    bool multipleInstance_;
    QString progId_;
    ServerLock& lock_;
    std::unique_ptr<ClassFactoryObject> exported_;
};

// A factory as the bus sees it while it is registered.
class ClassFactoryObject : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_PROPERTY(QString CLSID READ Clsid)
    Q_PROPERTY(QString ProgID READ ProgId)

public:
    ClassFactoryObject(ObjectFactory& factory, const QDBusConnection& connection);

    QString Clsid() const { return factory_.Clsid(); }
    QString ProgId() const { return factory_.ProgId(); }
    QDBusConnection Connection() const { return connection_; }
    bool HoldsName() const { return holdsName_; }
    void SetHoldsName(bool holds) { holdsName_ = holds; }

    // Tessaro.ClassFactory, as the bus calls it.
    QDBusObjectPath CreateInstance(const QString& clsid, const QString& iid);

private:
    void Fail(const AutomationError& error, const QString& detail);

    ObjectFactory& factory_;
    QDBusConnection connection_;
    bool holdsName_ = false;
};
