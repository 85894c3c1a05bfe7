// The automation server's parts that need no bus: the server lock and the
// objects that hold it, the activation file, the registry update that stops
// at a failed write, and the display check before Qt starts.
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <memory>
#include <sys/stat.h>

#include "app/DisplayCheck.h"
#include "ui/automation/ActivationFile.h"
#include "ui/automation/ObjectFactory.h"
#include "ui/automation/ServerLock.h"
#include "ui/automation/TessaroObject.h"

namespace {

// Gives 0 when stat fails. A file rewritten in place keeps its inode number, while a new file
// moved over it brings another, so comparing two results tells a replacement from a file left
// alone.
ino_t InodeOf(const QString& path)
{
    struct stat info {};
    return stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

// A missing or unreadable file reads as an empty string, so comparing the result with non-empty
// text also checks that the file exists.
QString ReadText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

}  // namespace

// Qt Test runs a slot once for each row that the slot of the same name ending in _data adds. The
// file tests clear the folder in XDG_DATA_HOME and the Tessaro folder in XDG_CONFIG_HOME, so both
// variables must name throwaway folders before the program starts.
class AutomationPartsTest : public QObject {
    Q_OBJECT

private slots:
    // Objects hold the lock while they live. It tells when the first comes
    // and the last goes, and, in a process started for clients, that the
    // last one went, once: from then on the user has control.
    void serverLock_data()
    {
        QTest::addColumn<bool>("startedForClients");
        QTest::newRow("automation start") << true;
        QTest::newRow("user start") << false;
    }

    void serverLock()
    {
        QFETCH(bool, startedForClients);
        ServerLock lock(startedForClients);
        QCOMPARE(lock.UserControl(), !startedForClients);
        // A spy records only what is emitted after it is made, so both must exist before the first
        // HoldLock.
        QSignalSpy held(&lock, &ServerLock::HeldChanged);
        QSignalSpy released(&lock, &ServerLock::ReleasedByClients);

        auto older = std::make_unique<TessaroObject>();
        auto newer = std::make_unique<TessaroObject>();
        older->HoldLock(lock);
        newer->HoldLock(lock);
        newer->HoldLock(lock);  // once per object
        QCOMPARE(lock.Count(), 2);
        // Two objects hold the lock but only one signal came: the step from 0 to 1 is announced,
        // the step from 1 to 2 is not.
        QCOMPARE(held.size(), 1);
        QCOMPARE(held.at(0).at(0).toBool(), true);

        newer.reset();
        QCOMPARE(lock.Count(), 1);
        QCOMPARE(held.size(), 1);
        QCOMPARE(released.size(), 0);
        // The object that took the lock first is the last to go, so the end depends on the count
        // and not on which object came first.
        older.reset();
        QCOMPARE(lock.Count(), 0);
        QCOMPARE(held.size(), 2);
        QCOMPARE(held.at(1).at(0).toBool(), false);
        QCOMPARE(released.size(), startedForClients ? 1 : 0);
        // After an automation start this has turned from false to true; after a user start it was
        // true all along.
        QVERIFY(lock.UserControl());

        // A later object of the same process is the user's business.
        TessaroObject().HoldLock(lock);
        // The temporary object is destroyed at the end of its own statement, so the lock has been
        // taken and given back by now. That adds two HeldChanged signals, 2 + 2 = 4, but no
        // further ReleasedByClients.
        QCOMPARE(lock.Count(), 0);
        QCOMPARE(held.size(), 4);
        QCOMPARE(released.size(), startedForClients ? 1 : 0);
    }

    // Tessaro's object answers its own interface besides IUnknown and
    // IDispatch.
    void tessaroClass()
    {
        QVERIFY(ClassAnswers(TessaroObject::Class, QStringLiteral("{6F1C2D86-90AB-4E57-B3D2-7A1E5C08B9F4}")));
        // The IDispatch identifier, with its fourth group in lower case: the comparison must
        // ignore case.
        QVERIFY(ClassAnswers(TessaroObject::Class, QStringLiteral("{00020400-0000-0000-c000-000000000046}")));
        // The class's own CLSID, which differs from its interface identifier only in 84 against 86
        // and must not pass as an interface.
        QVERIFY(!ClassAnswers(TessaroObject::Class, QStringLiteral("{6F1C2D84-90AB-4E57-B3D2-7A1E5C08B9F4}")));
    }

    // The Exec line: the quoted path, with the characters that the bus's
    // parser takes specially inside double quotes escaped, then the switch.
    void activationFileText_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("execLine");
        QTest::newRow("plain") << "/usr/bin/Tessaro"
                               << "Exec=\"/usr/bin/Tessaro\" -Embedding";
        // A blank needs no escape, since the double quotes already keep the path in one piece.
        QTest::newRow("blank") << "/opt/my tools/Tessaro"
                               << "Exec=\"/opt/my tools/Tessaro\" -Embedding";
        // a"b\c$d`e becomes a\"b\\c\$d\`e
        QTest::newRow("quote, backslash, dollar, backtick") << "/opt/a\"b\\c$d`e/Tessaro"
                                                            << "Exec=\"/opt/a\\\"b\\\\c\\$d\\`e/Tessaro\" -Embedding";
    }

    void activationFileText()
    {
        QFETCH(QString, server);
        QFETCH(QString, execLine);
        QCOMPARE(ActivationFileText(QStringLiteral("Tessaro.Application"), server, QStringLiteral("-Embedding")),
                 QStringLiteral("[D-BUS Service]\nName=Tessaro.Application\n") + execLine + u'\n');
    }

    // The file is replaced only when its text differs, by a new file put in
    // its place; where it cannot be written, writing fails.
    void activationFileWrite()
    {
        const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
        // QDir takes an empty path as the working directory, so this check has to come before the
        // recursive removal.
        QVERIFY(!dataHome.isEmpty());
        QDir(dataHome).removeRecursively();
        // The removal took the whole tree, so the first write below also has to bring its folders
        // into being.
        const QString path = dataHome + QStringLiteral("/dbus-1/services/Tessaro.Test.service");
        QCOMPARE(ActivationFilePath(QStringLiteral("Tessaro.Test")), path);

        const QString first = QStringLiteral("[D-BUS Service]\nName=Tessaro.Test\nExec=\"/a\" -Embedding\n");
        const QString second = QStringLiteral("[D-BUS Service]\nName=Tessaro.Test\nExec=\"/b\" -Embedding\n");
        QVERIFY(WriteActivationFile(QStringLiteral("Tessaro.Test"), first));
        QCOMPARE(ReadText(path), first);
        const ino_t written = InodeOf(path);
        QVERIFY(WriteActivationFile(QStringLiteral("Tessaro.Test"), first));
        // Writing the same text again left the very same file in place.
        QCOMPARE(InodeOf(path), written);
        QVERIFY(WriteActivationFile(QStringLiteral("Tessaro.Test"), second));
        QCOMPARE(ReadText(path), second);
        // The text check alone would also pass for a file overwritten in place; the changed inode
        // shows that a new one took its place.
        QVERIFY(InodeOf(path) != written);

        // A file where the services folder should be.
        QDir(dataHome).removeRecursively();
        QVERIFY(QDir().mkpath(dataHome));
        // With a plain file named dbus-1 no folder can be made beneath that path, even by a user
        // whom permission bits would not stop.
        QFile blocker(dataHome + QStringLiteral("/dbus-1"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QVERIFY(!WriteActivationFile(QStringLiteral("Tessaro.Test"), first));
        QDir(dataHome).removeRecursively();
    }

    // A registry that cannot be written stops the update before the
    // activation file.
    void failedRegistryWriteStopsTheUpdate()
    {
        const QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
        const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
        QDir(dataHome).removeRecursively();
        QDir(configHome + QStringLiteral("/Tessaro")).removeRecursively();
        // The lock is declared before the factory that receives it, so it is destroyed after it.
        ServerLock lock;
        ObjectFactory factory(QLatin1String(TessaroObjectClsid), TessaroObject::Class, true,
                              QLatin1String(TessaroObjectProgId), lock);
        // A folder takes the name of the registry file, so that file cannot be opened for writing.
        QVERIFY(QDir().mkpath(configHome + QStringLiteral("/Tessaro/registration.ini")));
        QVERIFY(!ObjectFactory::UpdateRegistryAll());
        // The data folder was cleared at the start, so a file found here could only come from the
        // update that just failed.
        QVERIFY(!QFile::exists(ActivationFilePath(QStringLiteral("Tessaro.Application"))));
        QVERIFY(QDir(configHome + QStringLiteral("/Tessaro")).removeRecursively());

        // With the obstacle gone the same call succeeds, which ties the failure above to the
        // blocked file and not to the rest of the setup.
        QVERIFY(ObjectFactory::UpdateRegistryAll());
        QVERIFY(QFile::exists(ActivationFilePath(QStringLiteral("Tessaro.Application"))));
        QVERIFY(QFile::exists(configHome + QStringLiteral("/Tessaro/registration.ini")));
    }

    // Qt aborts when its platform finds no display; start-up asks first.
    void displayCheck_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("waylandDisplay");
        QTest::addColumn<bool>("available");
        const QStringList none{"Tessaro"};
        QTest::newRow("X display") << none << ""
                                   << ":0"
                                   << "" << true;
        QTest::newRow("Wayland display") << none << ""
                                         << ""
                                         << "wayland-0" << true;
        QTest::newRow("nothing") << none << ""
                                 << ""
                                 << "" << false;
        QTest::newRow("offscreen") << none << "offscreen"
                                   << ""
                                   << "" << true;
        // The Wayland display is set but does not help, because the platform named here needs
        // DISPLAY.
        QTest::newRow("xcb without DISPLAY") << none << "xcb"
                                             << ""
                                             << "wayland-0" << false;
        QTest::newRow("wayland without WAYLAND_DISPLAY") << none << "wayland"
                                                         << ":0"
                                                         << "" << false;
        // One usable entry is enough: wayland has no display here, but xcb finds :0.
        QTest::newRow("a list, the second at hand") << none << "wayland;xcb"
                                                    << ":0"
                                                    << "" << true;
        QTest::newRow("a list, none at hand") << none << "wayland;xcb"
                                              << ""
                                              << "" << false;
        // What follows the colon is options for the platform and must not keep its name from being
        // recognised.
        QTest::newRow("offscreen with options") << none << "offscreen:fontengine=freetype"
                                                << ""
                                                << "" << true;
        // By the variable alone xcb would lack its display, so the result true can only come from
        // the argument.
        QTest::newRow("-platform before the variable") << QStringList{"Tessaro", "-platform", "offscreen"} << "xcb"
                                                       << ""
                                                       << "" << true;
        // The reverse case: the variable's offscreen would need no display, so false shows that
        // the argument wins, here written with two dashes.
        QTest::newRow("--platform xcb") << QStringList{"Tessaro", "--platform", "xcb"} << "offscreen"
                                        << ""
                                        << "" << false;
    }

    void displayCheck()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, platform);
        QFETCH(QString, display);
        QFETCH(QString, waylandDisplay);
        QFETCH(bool, available);
        // Starts out empty instead of copying the process's variables, so the rows give the same
        // result on a machine with or without a display.
        QProcessEnvironment environment;
        // An empty column means that the variable is absent, not that it is set to an empty value.
        if (!platform.isEmpty())
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        if (!display.isEmpty())
            environment.insert(QStringLiteral("DISPLAY"), display);
        if (!waylandDisplay.isEmpty())
            environment.insert(QStringLiteral("WAYLAND_DISPLAY"), waylandDisplay);
        // An empty result means that start-up may go on; otherwise the text says what is missing,
        // and it is printed if the row fails.
        const QString missing = MissingDisplay(arguments, environment);
        QVERIFY2(missing.isEmpty() == available, qPrintable(missing));
    }
};

// The .moc file has to be included here because the Q_OBJECT class is defined in a source file and
// not in a header.
QTEST_MAIN(AutomationPartsTest)
#include "AutomationPartsTest.moc"
