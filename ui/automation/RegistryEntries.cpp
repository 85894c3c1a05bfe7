// Class registry entries.
#include "ui/automation/RegistryEntries.h"

#include <QSettings>

namespace {

// Both functions open their settings with this pair, so the path reported is that of the file
// written.
const QString Organisation = QStringLiteral("Tessaro");
const QString FileName = QStringLiteral("registration");

}  // namespace

QString RegistryFilePath()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, Organisation, FileName).fileName();
}

bool RegisterServerClass(const QString& clsid, const QString& progId, const QString& serverPath)
{
    QSettings registry(QSettings::IniFormat, QSettings::UserScope, Organisation, FileName);
    if (!registry.isWritable())
        return false;
    const QString classKey = QStringLiteral("CLSID/") + clsid;
    // These two values are only filled in when empty, so an existing text survives; the keys below
    // are overwritten on every update.
    const auto setIfEmpty = [&](const QString& key, const QString& value) {
        if (registry.value(key).toString().isEmpty())
            registry.setValue(key, value);
    };
    setIfEmpty(progId, progId);
    setIfEmpty(classKey, progId);
    registry.setValue(progId + QStringLiteral("/CLSID"), clsid);
    registry.setValue(classKey + QStringLiteral("/ProgID"), progId);
    registry.setValue(classKey + QStringLiteral("/InprocHandler32"), QStringLiteral("ole32.dll"));
    // Written each time, so the entry follows an executable that has moved.
    registry.setValue(classKey + QStringLiteral("/LocalServer32"), serverPath);
    // Writes now, so that status covers the write; otherwise it would happen after the result was
    // decided.
    registry.sync();
    return registry.status() == QSettings::NoError;
}
