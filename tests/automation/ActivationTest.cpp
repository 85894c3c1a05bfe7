// The Tessaro executable as an automation server, on a session bus of the
// test's own: a user start writes the registry and the activation file;
// clients make the bus start a new process for each of them, which ends when
// its object is released or its client leaves; third-party clients (gdbus,
// dbus-send) get the same answers; the start switches; --help and
// --version; and the starts that must fail at once.
#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusObjectPath>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <csignal>
#include <memory>
#include <unistd.h>

#include "tests/automation/BusClient.h"
#include "tests/automation/OwnSessionBus.h"

namespace {

constexpr int StartTimeoutMs = 15000;

QString TessaroPath()
{
    return QFileInfo(QStringLiteral(TESSARO_GUI)).canonicalFilePath();
}

QString ActivationFile()
{
    return qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/dbus-1/services/Tessaro.Application.service");
}

QString ExpectedActivationText()
{
    return QStringLiteral("[D-BUS Service]\nName=Tessaro.Application\nExec=\"%1\" -Embedding\n").arg(TessaroPath());
}

QString RegistryFile()
{
    return qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Tessaro/registration.ini");
}

QString ReadText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Ended, or ended and not yet reaped by the bus that started it.
bool ProcessEnded(uint pid)
{
    if (pid == 0)
        return true;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    return text.mid(text.lastIndexOf(')') + 2, 1) == "Z";
}

QStringList CommandLineOf(uint pid)
{
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList words = QString::fromLocal8Bit(file.readAll()).split(QChar(0));
    if (!words.isEmpty() && words.last().isEmpty())
        words.removeLast();
    return words;
}

QString PathOf(const QDBusMessage& reply)
{
    return reply.arguments().value(0).value<QDBusObjectPath>().path();
}

struct ToolRun {
    int exitCode = -1;
    QString output;  // standard output and error together
};

ToolRun RunTool(const QString& program, const QStringList& arguments,
                const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    QProcess tool;
    tool.setProcessEnvironment(environment);
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(program, arguments);
    if (!tool.waitForFinished(StartTimeoutMs)) {
        tool.kill();
        tool.waitForFinished();
        return {-1, QStringLiteral("%1 did not finish").arg(program)};
    }
    return {tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1, QString::fromLocal8Bit(tool.readAll())};
}

}  // namespace

class ActivationTest : public QObject {
    Q_OBJECT

    // Processes started here, and servers the bus started for the tests:
    // whatever a failed test leaves running is ended in cleanup.
    std::vector<std::unique_ptr<QProcess>> started_;
    QList<uint> servers_;

    QProcess* StartTessaro(const QStringList& arguments,
                           const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment);
        process->start(QStringLiteral(TESSARO_GUI), arguments);
        started_.push_back(std::move(process));
        return started_.back().get();
    }

    uint ServerOf(BusClient& client, const QString& name)
    {
        const uint pid = client.ProcessOf(name);
        servers_.append(pid);
        return pid;
    }

    // Takes the activation file away and makes the bus forget it, then
    // starts a user Tessaro, which is done registering once the bus can
    // start the name: that needs the file complete and read by the bus. The
    // user start goes on running until cleanup.
    void RegisterByUserStart(BusClient& bus)
    {
        QFile::remove(ActivationFile());
        bus.ReloadConfig();
        QTRY_VERIFY_WITH_TIMEOUT(!bus.IsActivatable(TessaroName), StartTimeoutMs);
        user_ = StartTessaro({});
        QTRY_VERIFY_WITH_TIMEOUT(bus.IsActivatable(TessaroName), StartTimeoutMs);
        QCOMPARE(ReadText(ActivationFile()), ExpectedActivationText());
    }

    QProcess* user_ = nullptr;

private slots:
    void initTestCase()
    {
        QVERIFY2(QFileInfo(TessaroPath()).isExecutable(), qPrintable(TessaroPath()));
        for (const char* tool : {"gdbus", "dbus-send", "dbus-daemon", "Xvfb", "xdotool"})
            QVERIFY2(!QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty(), tool);
    }

    void cleanup()
    {
        for (auto& process : started_) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished();
            }
        }
        started_.clear();
        user_ = nullptr;
        for (uint pid : servers_) {
            if (!ProcessEnded(pid))
                ::kill(pid_t(pid), SIGKILL);
        }
        servers_.clear();
    }

    // A user start writes the six registry entries, those marked "only if
    // empty" only where they are empty, and the activation file, and has the
    // bus read it at once; it never takes the bus name.
    void userStartWritesTheRegistry_data()
    {
        QTest::addColumn<bool>("preset");
        QTest::newRow("empty registry") << false;
        QTest::newRow("entries of an earlier registration") << true;
    }

    void userStartWritesTheRegistry()
    {
        QFETCH(bool, preset);
        const QString clsidKey = QStringLiteral("CLSID/{6F1C2D84-90AB-4E57-B3D2-7A1E5C08B9F4}");
        QFile::remove(RegistryFile());
        if (preset) {
            QSettings registry(RegistryFile(), QSettings::IniFormat);
            registry.setValue(QStringLiteral("Tessaro.Application"), QStringLiteral("Someone.Else"));
            registry.setValue(clsidKey, QStringLiteral("Another Name"));
            registry.setValue(QStringLiteral("Tessaro.Application/CLSID"),
                              QStringLiteral("{00000000-0000-0000-0000-000000000000}"));
            registry.setValue(clsidKey + QStringLiteral("/ProgID"), QStringLiteral("Old.Name"));
            registry.setValue(clsidKey + QStringLiteral("/LocalServer32"), QStringLiteral("/old/Tessaro"));
        }

        BusClient client(QStringLiteral("registry"));
        RegisterByUserStart(client);
        QVERIFY(!client.NameHasOwner(TessaroName));
        QCOMPARE(user_->state(), QProcess::Running);

        QSettings registry(RegistryFile(), QSettings::IniFormat);
        QCOMPARE(registry.value(QStringLiteral("Tessaro.Application")).toString(),
                 preset ? QStringLiteral("Someone.Else") : TessaroName);
        QCOMPARE(registry.value(clsidKey).toString(), preset ? QStringLiteral("Another Name") : TessaroName);
        QCOMPARE(registry.value(QStringLiteral("Tessaro.Application/CLSID")).toString(), TessaroClsid);
        QCOMPARE(registry.value(clsidKey + QStringLiteral("/ProgID")).toString(), TessaroName);
        QCOMPARE(registry.value(clsidKey + QStringLiteral("/InprocHandler32")).toString(), QStringLiteral("ole32.dll"));
        QCOMPARE(registry.value(clsidKey + QStringLiteral("/LocalServer32")).toString(), TessaroPath());
        QCOMPARE(registry.allKeys().size(), 6);
    }

    // Calling the name makes the bus start Tessaro with -Embedding for the
    // client, right after the user start wrote the file; the first object
    // gives up the name, and releasing it ends the process.
    void activationStartsANewProcess()
    {
        BusClient client(QStringLiteral("activating"));
        RegisterByUserStart(client);
        const QDBusMessage created = client.CreateInstance(TessaroName, TessaroClsid, IDispatchIid);
        QCOMPARE(ErrorOf(created), QStringLiteral("reply"));
        QCOMPARE(PathOf(created).section(u'/', 0, 2), FactoryPath);
        const QString server = created.service();
        const uint pid = ServerOf(client, server);
        QVERIFY(pid != 0 && pid != uint(getpid()));
        QCOMPARE(CommandLineOf(pid), QStringList({TessaroPath(), QStringLiteral("-Embedding")}));
        QVERIFY(!client.NameHasOwner(TessaroName));

        QCOMPARE(client.OnObject(server, PathOf(created), QStringLiteral("Release")).arguments(), QVariantList{0u});
        QTRY_VERIFY_WITH_TIMEOUT(ProcessEnded(pid), StartTimeoutMs);
        QVERIFY(!client.NameHasOwner(server));
    }

    // Single use: each client gets a process of its own, and each process
    // ends with its own object.
    void eachClientGetsItsOwnProcess()
    {
        BusClient first(QStringLiteral("first"));
        BusClient second(QStringLiteral("second"));
        RegisterByUserStart(first);
        const QDBusMessage one = first.CreateInstance(TessaroName, TessaroClsid, IDispatchIid);
        const QDBusMessage two = second.CreateInstance(TessaroName, TessaroClsid, TessaroIid);
        QCOMPARE(ErrorOf(one), QStringLiteral("reply"));
        QCOMPARE(ErrorOf(two), QStringLiteral("reply"));
        const uint firstPid = ServerOf(first, one.service());
        const uint secondPid = ServerOf(first, two.service());
        QVERIFY(firstPid != secondPid);
        QVERIFY(!ProcessEnded(firstPid));
        QVERIFY(!ProcessEnded(secondPid));

        QCOMPARE(first.OnObject(one.service(), PathOf(one), QStringLiteral("Release")).arguments(), QVariantList{0u});
        QTRY_VERIFY_WITH_TIMEOUT(ProcessEnded(firstPid), StartTimeoutMs);
        QVERIFY(!ProcessEnded(secondPid));
        QCOMPARE(second.OnObject(two.service(), PathOf(two), QStringLiteral("Release")).arguments(), QVariantList{0u});
        QTRY_VERIFY_WITH_TIMEOUT(ProcessEnded(secondPid), StartTimeoutMs);
    }

    // gdbus creates the object and exits without releasing it: its
    // connection goes, the object with it, and so the process.
    void clientThatLeavesFreesItsObject()
    {
        BusClient bus(QStringLiteral("starter"));
        RegisterByUserStart(bus);
        const QDBusMessage started =
            bus.Call(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                     QStringLiteral("org.freedesktop.DBus"), QStringLiteral("StartServiceByName"), {TessaroName, 0u});
        QCOMPARE(ErrorOf(started), QStringLiteral("reply"));
        const QString server = bus.NameOwner(TessaroName);
        const uint pid = ServerOf(bus, server);
        QVERIFY(pid != 0);

        const ToolRun gdbus = RunTool(QStringLiteral("gdbus"),
                                      {"call", "--session", "--dest", server, "--object-path", FactoryPath, "--method",
                                       "Tessaro.ClassFactory.CreateInstance", TessaroClsid, IDispatchIid});
        QCOMPARE(gdbus.exitCode, 0);
        QVERIFY2(gdbus.output.startsWith(QLatin1String("(objectpath '/Tessaro/Application/")),
                 qPrintable(gdbus.output));
        QTRY_VERIFY_WITH_TIMEOUT(ProcessEnded(pid), StartTimeoutMs);
    }

    // Third-party clients on an object that this test holds: the errors
    // carry their HRESULT, a reference taken by a client that then exits
    // goes with it, and a Release from a connection that holds nothing is
    // refused.
    void thirdPartyClients()
    {
        BusClient client(QStringLiteral("holder"));
        RegisterByUserStart(client);
        const QDBusMessage created = client.CreateInstance(TessaroName, TessaroClsid, IDispatchIid);
        QCOMPARE(ErrorOf(created), QStringLiteral("reply"));
        const QString server = created.service();
        const QString path = PathOf(created);
        const uint pid = ServerOf(client, server);

        struct Case {
            const char* what;
            QString program;
            QStringList arguments;
            int exitCode;
            QString output;
        };
        const QStringList onObject{"call", "--session", "--dest", server, "--object-path", path, "--method"};
        const QList<Case> cases{
            {"gdbus GetIDsOfNames", "gdbus", onObject + QStringList{"Tessaro.Application.GetIDsOfNames", "['Quit']"}, 1,
             "Tessaro.Error.UnknownName: 0x80020006 DISP_E_UNKNOWNNAME: "},
            {"gdbus Invoke", "gdbus", onObject + QStringList{"Tessaro.Application.Invoke", "1", "[]"}, 1,
             "Tessaro.Error.MemberNotFound: 0x80020003 DISP_E_MEMBERNOTFOUND: "},
            {"gdbus QueryInterface IDispatch", "gdbus",
             onObject + QStringList{"Tessaro.Application.QueryInterface", IDispatchIid}, 0,
             QStringLiteral("(objectpath '%1',)").arg(path)},
            {"gdbus QueryInterface, the class's own", "gdbus",
             onObject + QStringList{"Tessaro.Application.QueryInterface", TessaroIid.toLower()}, 0,
             QStringLiteral("(objectpath '%1',)").arg(path)},
            {"gdbus QueryInterface, another", "gdbus",
             onObject + QStringList{"Tessaro.Application.QueryInterface", "{6F1C2D85-90AB-4E57-B3D2-7A1E5C08B9F4}"}, 1,
             "Tessaro.Error.NoInterface: 0x80004002 E_NOINTERFACE: "},
            {"dbus-send Release without a reference",
             "dbus-send",
             {"--session", "--print-reply", "--dest=" + server, path, "Tessaro.Application.Release"},
             1,
             "Error Tessaro.Error.NotHeld: 0x8000FFFF E_UNEXPECTED: "},
            {"gdbus CreateInstance, another class",
             "gdbus",
             {"call", "--session", "--dest", server, "--object-path", FactoryPath, "--method",
              "Tessaro.ClassFactory.CreateInstance", "{6F1C2D85-90AB-4E57-B3D2-7A1E5C08B9F4}", IDispatchIid},
             1,
             "Tessaro.Error.ClassNotAvailable: 0x80040111 CLASS_E_CLASSNOTAVAILABLE: "},
        };
        for (const Case& c : cases) {
            const ToolRun run = RunTool(c.program, c.arguments);
            QVERIFY2(run.exitCode == c.exitCode && run.output.contains(c.output),
                     qPrintable(QStringLiteral("%1: exit %2: %3").arg(c.what).arg(run.exitCode).arg(run.output)));
        }
        // The references the tools took went with them, leaving the test's
        // own: an AddRef counts 2, and two Releases end the process.
        const auto countWithOneMore = [&] {
            const uint count = client.OnObject(server, path, QStringLiteral("AddRef")).arguments().value(0).toUInt();
            client.OnObject(server, path, QStringLiteral("Release"));
            return count;
        };
        QTRY_COMPARE_WITH_TIMEOUT(countWithOneMore(), 2u, StartTimeoutMs);
        QCOMPARE(client.OnObject(server, path, QStringLiteral("Release")).arguments(), QVariantList{0u});
        QTRY_VERIFY_WITH_TIMEOUT(ProcessEnded(pid), StartTimeoutMs);
    }

    // "Embedding" or "Automation" right behind "-" or "/", in that case,
    // starts a server that takes the name and leaves the registry alone;
    // anything else is a user start.
    void startSwitches_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("automation");
        QTest::newRow("-Embedding") << QStringList{"-Embedding"} << true;
        QTest::newRow("/Automation after a file name") << QStringList{"scan.bmp", "/Automation"} << true;
        QTest::newRow("-embedding") << QStringList{"-embedding"} << false;
        QTest::newRow("/automation") << QStringList{"/automation"} << false;
    }

    void startSwitches()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, automation);
        QFile::remove(ActivationFile());
        QFile::remove(RegistryFile());
        BusClient client(QStringLiteral("switches"));
        QProcess* tessaro = StartTessaro(arguments);
        QVERIFY(tessaro->waitForStarted());
        if (automation) {
            QTRY_VERIFY_WITH_TIMEOUT(client.NameHasOwner(TessaroName), StartTimeoutMs);
            QCOMPARE(client.ProcessOf(TessaroName), uint(tessaro->processId()));
            QVERIFY(!QFile::exists(ActivationFile()));
            QVERIFY(!QFile::exists(RegistryFile()));
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(ActivationFile()), StartTimeoutMs);
            QVERIFY(QFile::exists(RegistryFile()));
            QVERIFY(!client.NameHasOwner(TessaroName));
        }
        QCOMPARE(tessaro->state(), QProcess::Running);
    }

    // --help and --version print and end, with or without a display: they
    // register nothing, take no bus name and show no window.
    void helpAndVersion_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("display");
        QTest::addColumn<QString>("begins");
        QTest::newRow("--help") << QStringList{"--help"} << true << "Usage: Tessaro [-Embedding | -Automation]";
        QTest::newRow("--help, no display") << QStringList{"--help"} << false << "Usage: Tessaro";
        QTest::newRow("-Embedding --help") << QStringList{"-Embedding", "--help"} << true << "Usage: Tessaro";
        QTest::newRow("--version") << QStringList{"--version"} << true << "Tessaro 1.0.0.1\n";
    }

    void helpAndVersion()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, display);
        QFETCH(QString, begins);
        QFile::remove(ActivationFile());
        QFile::remove(RegistryFile());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (!display)
            environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        QProcess* tessaro = StartTessaro(arguments, environment);
        QVERIFY(tessaro->waitForFinished(StartTimeoutMs));
        QCOMPARE(tessaro->exitStatus(), QProcess::NormalExit);
        QCOMPARE(tessaro->exitCode(), 0);
        const QString output = QString::fromLocal8Bit(tessaro->readAllStandardOutput());
        QVERIFY2(output.startsWith(begins), qPrintable(output));
        QVERIFY(!QFile::exists(ActivationFile()));
        QVERIFY(!QFile::exists(RegistryFile()));
        BusClient client(QStringLiteral("help"));
        QVERIFY(!client.NameHasOwner(TessaroName));
    }

    // Starts that cannot serve end at once with a failure and say why,
    // rather than leave a client waiting for the name or abort in Qt.
    void failingStarts_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("problem");
        QTest::addColumn<QString>("message");
        QTest::newRow("name taken") << QStringList{"-Embedding"} << "name taken"
                                    << "the bus name Tessaro.Application is taken";
        QTest::newRow("no session bus") << QStringList{"-Embedding"} << "no bus"
                                        << "no session bus";
        QTest::newRow("no display, automation") << QStringList{"-Embedding"} << "no display"
                                                << "dbus-update-activation-environment";
        QTest::newRow("no display, user") << QStringList{} << "no display"
                                          << "no display to show the dialog on";
    }

    void failingStarts()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, problem);
        QFETCH(QString, message);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        BusClient holder(QStringLiteral("holder of the name"));
        if (problem == QLatin1String("name taken")) {
            QVERIFY(holder.RequestName(TessaroName));
        } else if (problem == QLatin1String("no bus")) {
            environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                               QStringLiteral("unix:path=%1/no-bus").arg(QDir::tempPath()));
        } else {
            environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        }
        QProcess* tessaro = StartTessaro(arguments, environment);
        QVERIFY(tessaro->waitForFinished(StartTimeoutMs));
        QCOMPARE(tessaro->exitStatus(), QProcess::NormalExit);
        QVERIFY(tessaro->exitCode() != 0);
        const QString errors = QString::fromLocal8Bit(tessaro->readAllStandardError());
        QVERIFY2(errors.contains(message), qPrintable(errors));
    }

    // Without a session bus a user start still runs its dialog.
    void userStartWithoutBus()
    {
        QFile::remove(ActivationFile());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                           QStringLiteral("unix:path=%1/no-bus").arg(QDir::tempPath()));
        QProcess* user = StartTessaro({}, environment);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(ActivationFile()), StartTimeoutMs);
        QVERIFY(!user->waitForFinished(500));
        QCOMPARE(user->state(), QProcess::Running);
    }

    // On a bus without a display in its environment the started process
    // fails, and the bus tells the client so at once.
    void activationWithoutDisplay()
    {
        {
            BusClient bus(QStringLiteral("registering"));
            RegisterByUserStart(bus);
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        QProcess* daemon = StartPrivateBus(environment);
        QVERIFY(daemon);
        BusClient client(QStringLiteral("no display"), daemonAddress_);
        QVERIFY(client.IsConnected());
        QElapsedTimer clock;
        clock.start();
        const QDBusMessage failed = client.CreateInstance(TessaroName, TessaroClsid, IDispatchIid);
        QCOMPARE(failed.errorName(), QStringLiteral("org.freedesktop.DBus.Error.Spawn.ChildExited"));
        QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
    }

    // A start for the bus's clients ends when that bus goes.
    void automationStartEndsWithItsBus()
    {
        QProcess* daemon = StartPrivateBus(QProcessEnvironment::systemEnvironment());
        QVERIFY(daemon);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), daemonAddress_);
        QProcess* tessaro = StartTessaro({QStringLiteral("-Embedding")}, environment);
        {
            BusClient client(QStringLiteral("private"), daemonAddress_);
            QTRY_VERIFY_WITH_TIMEOUT(client.NameHasOwner(TessaroName), StartTimeoutMs);
        }
        daemon->kill();
        QVERIFY(tessaro->waitForFinished(StartTimeoutMs));
        QCOMPARE(tessaro->exitStatus(), QProcess::NormalExit);
        QCOMPARE(tessaro->exitCode(), 0);
    }

    // Tessaro in a real window, on a virtual X display that a bus passes on
    // to the processes it starts: while the client holds the object, Quit
    // hides the window and the process stays; the Release ends the process,
    // hidden or still on screen.
    void realWindow_data()
    {
        QTest::addColumn<bool>("quitFirst");
        QTest::newRow("Quit, then Release") << true;
        QTest::newRow("Release only") << false;
    }

    void realWindow()
    {
        QFETCH(bool, quitFirst);
        {
            BusClient bus(QStringLiteral("registering"));
            RegisterByUserStart(bus);
        }
        const QString display = StartVirtualDisplay();
        QVERIFY(!display.isEmpty());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), display);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        QVERIFY(StartPrivateBus(environment));
        BusClient client(QStringLiteral("real window"), daemonAddress_);
        const QDBusMessage created = client.CreateInstance(TessaroName, TessaroClsid, IDispatchIid);
        QCOMPARE(ErrorOf(created), QStringLiteral("reply"));
        const uint pid = ServerOf(client, created.service());

        const QStringList findShown{"search", "--onlyvisible", "--name", "^Tessaro V1\\.2$"};
        const ToolRun found = RunTool(QStringLiteral("xdotool"),
                                      {"search", "--sync", "--onlyvisible", "--name", "^Tessaro V1\\.2$"}, environment);
        QVERIFY2(found.exitCode == 0, qPrintable(found.output));
        const QString window = found.output.section(u'\n', 0, 0).trimmed();
        if (quitFirst) {
            // "Quit" lies at 105..150 across and 10..35 down of 204 x 63
            // dialog units.
            const ToolRun geometry =
                RunTool(QStringLiteral("xdotool"), {"getwindowgeometry", "--shell", window}, environment);
            const int width = geometry.output.section(QStringLiteral("WIDTH="), 1).section(u'\n', 0, 0).toInt();
            const int height = geometry.output.section(QStringLiteral("HEIGHT="), 1).section(u'\n', 0, 0).toInt();
            QVERIFY2(width > 0 && height > 0, qPrintable(geometry.output));
            const ToolRun click =
                RunTool(QStringLiteral("xdotool"),
                        {"mousemove", "--sync", "--window", window, QString::number(width * 127 / 204),
                         QString::number(height * 22 / 63), "click", "1"},
                        environment);
            QCOMPARE(click.exitCode, 0);
            QTRY_VERIFY_WITH_TIMEOUT(RunTool(QStringLiteral("xdotool"), findShown, environment).exitCode != 0,
                                     StartTimeoutMs);
            QTest::qWait(300);
            QVERIFY(!ProcessEnded(pid));
        }
        QCOMPARE(RunTool(QStringLiteral("xdotool"), findShown, environment).exitCode, quitFirst ? 1 : 0);
        QCOMPARE(client.OnObject(created.service(), PathOf(created), QStringLiteral("Release")).arguments(),
                 QVariantList{0u});
        QTRY_VERIFY_WITH_TIMEOUT(ProcessEnded(pid), StartTimeoutMs);
    }

private:
    QString daemonAddress_;

    // An X server of this test's own; its display name, or empty.
    QString StartVirtualDisplay()
    {
        auto xvfb = std::make_unique<QProcess>();
        xvfb->start(QStringLiteral("Xvfb"), {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
        if (!xvfb->waitForStarted() || !xvfb->waitForReadyRead(StartTimeoutMs))
            return {};
        const QString number = QString::fromLocal8Bit(xvfb->readLine()).trimmed();
        started_.push_back(std::move(xvfb));
        return u':' + number;
    }

    // A second session bus, with environment, known to this test only.
    QProcess* StartPrivateBus(const QProcessEnvironment& environment)
    {
        auto daemon = std::make_unique<QProcess>();
        daemon->setProcessEnvironment(environment);
        daemon->start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address=1"});
        if (!daemon->waitForStarted() || !daemon->waitForReadyRead(StartTimeoutMs))
            return nullptr;
        daemonAddress_ = QString::fromLocal8Bit(daemon->readLine()).trimmed();
        started_.push_back(std::move(daemon));
        return started_.back().get();
    }
};

int main(int argc, char** argv)
{
    if (const int status = RunOnOwnSessionBus(argc, argv, 280); status >= 0)
        return status;
    QCoreApplication application(argc, argv);
    ActivationTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ActivationTest.moc"
