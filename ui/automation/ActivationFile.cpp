// Activation file.
#include "ui/automation/ActivationFile.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

// Inside double quotes the bus's command-line parser takes a backslash as
// escaping these characters, as a shell does.
QString Quoted(const QString& text)
{
    // The path /opt/a$b comes out as "/opt/a\$b", quotes included.
    QString quoted = QStringLiteral("\"");
    for (QChar c : text) {
        if (c == u'"' || c == u'\\' || c == u'$' || c == u'`')
            quoted += u'\\';
        quoted += c;
    }
    return quoted + u'"';
}

void ReloadBusConfig()
{
    // Without a bus there is nothing to reload. The call waits for the bus's answer but ignores
    // it, so a refused reload does not turn a written file into a failure.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    bus.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                            QStringLiteral("/org/freedesktop/DBus"),
                                            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ReloadConfig")));
}

}  // namespace

QString ActivationFilePath(const QString& busName)
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/dbus-1/services/") +
           busName + QStringLiteral(".service");
}

QString ActivationFileText(const QString& busName, const QString& serverPath, const QString& startSwitch)
{
    // One arg call with three values replaces them in a single pass, so a %1 or %3 inside the
    // server path stays as it is.
    return QStringLiteral("[D-BUS Service]\nName=%1\nExec=%2 %3\n").arg(busName, Quoted(serverPath), startSwitch);
}

bool WriteActivationFile(const QString& busName, const QString& text)
{
    const QString path = ActivationFilePath(busName);
    const QByteArray bytes = text.toUtf8();
    // An equal file ends the work here, with no write and no reload; a missing one fails to open
    // and is written below.
    QFile current(path);
    if (current.open(QIODevice::ReadOnly) && current.readAll() == bytes)
        return true;
    if (!QDir().mkpath(QFileInfo(path).path()))
        return false;
    // QSaveFile writes to a temporary file and renames it in commit, so an early return leaves the
    // old file in place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return false;
    ReloadBusConfig();
    return true;
}
