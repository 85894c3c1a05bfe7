// The automation server inside this process, on a session bus of the test's
// own, with clients on connections of their own: which starts offer the
// object, what creating it and calling it answer, references per client
// connection and clients that leave, the objects one client may hold, the
// dialog that hides while the object lives, calls that wait for a job, and
// the end of an automation start when the last reference goes.
#include <QApplication>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QFileDialog>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <functional>

#include "app/StartUp.h"
#include "tests/automation/BusClient.h"
#include "tests/automation/OwnSessionBus.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestBmp.h"
#include "tests/ui/ModalDriver.h"
#include "ui/MainDialog.h"
#include "ui/automation/ObjectFactory.h"
#include "ui/automation/ServerLock.h"

namespace {

// Runs start-up with commandLine; duringRun gets the main dialog once it
// shows. Further actions for the dialogs it opens go to driver.
void RunStartUp(const QString& commandLine, ModalDriver& driver, const std::function<void(MainDialog&)>& duringRun)
{
    driver.Then([&](QWidget* window) {
        auto* dialog = qobject_cast<MainDialog*>(window);
        QVERIFY(dialog);
        duringRun(*dialog);
    });
    QCOMPARE(RunTessaro(commandLine), 0);
}

QWidget* Child(QWidget* window, const char* name)
{
    return window->findChild<QWidget*>(QLatin1String(name));
}

// The references all clients hold on the object at path, as client sees
// them: one more, taken and given back.
uint ReferenceCount(BusClient& client, const QString& server, const QString& path)
{
    const uint count = client.OnObject(server, path, QStringLiteral("AddRef")).arguments().value(0).toUInt();
    client.OnObject(server, path, QStringLiteral("Release"));
    return count - 1;
}

QString PathOf(const QDBusMessage& reply)
{
    return reply.arguments().value(0).value<QDBusObjectPath>().path();
}

QString ThisProcess()
{
    return QDBusConnection::sessionBus().baseService();
}

// Rows of the GUID tables: what a call is given and the error it ends
// with ("" for success), up to the HRESULT. Classes are asked of the factory
// only.
void AddGuidRows(bool classRows)
{
    QTest::addColumn<QString>("clsid");
    QTest::addColumn<QString>("iid");
    QTest::addColumn<QString>("error");
    QTest::newRow("IDispatch") << TessaroClsid << IDispatchIid << "";
    QTest::newRow("IUnknown") << TessaroClsid << IUnknownIid << "";
    QTest::newRow("the class's own interface") << TessaroClsid << TessaroIid << "";
    QTest::newRow("lower-case interface") << TessaroClsid << TessaroIid.toLower() << "";
    QTest::newRow("the interface's neighbour") << TessaroClsid << "{6F1C2D85-90AB-4E57-B3D2-7A1E5C08B9F4}"
                                               << "Tessaro.Error.NoInterface: 0x80004002 E_NOINTERFACE: ";
    QTest::newRow("IClassFactory") << TessaroClsid << "{00000001-0000-0000-C000-000000000046}"
                                   << "Tessaro.Error.NoInterface: 0x80004002 E_NOINTERFACE: ";
    QTest::newRow("a name, not a GUID") << TessaroClsid << "IDispatch"
                                        << "Tessaro.Error.NoInterface: 0x80004002 E_NOINTERFACE: ";
    if (!classRows)
        return;
    QTest::newRow("lower-case class") << TessaroClsid.toLower() << IDispatchIid << "";
    QTest::newRow("the interface ID as class") << TessaroIid << IDispatchIid
                                               << "Tessaro.Error.ClassNotAvailable: 0x80040111 "
                                                  "CLASS_E_CLASSNOTAVAILABLE: ";
    QTest::newRow("no class") << "" << IDispatchIid
                              << "Tessaro.Error.ClassNotAvailable: 0x80040111 CLASS_E_CLASSNOTAVAILABLE: ";
}

AutomationObject* CreateNothing()
{
    return nullptr;
}

const AutomationClass NoMemoryClass{"NoMemory", CreateNothing, {}};

}  // namespace

class ServerTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup()
    {
        CloseWindowsLeftOpen();
        BusClient bus(QStringLiteral("cleanup"));
        QVERIFY(!bus.NameHasOwner(TessaroName));
    }

    // A start with the switch offers the factory under its bus name; any
    // other start does not, and when the run ends so does the offer.
    void startModeDecidesTheOffer_data()
    {
        QTest::addColumn<QString>("commandLine");
        QTest::addColumn<bool>("offered");
        QTest::newRow("-Embedding") << "-Embedding" << true;
        QTest::newRow("/Automation after a file name") << "scan.bmp /Automation" << true;
        QTest::newRow("lower-case -embedding") << "-embedding" << false;
        QTest::newRow("no switch") << "" << false;
    }

    void startModeDecidesTheOffer()
    {
        QFETCH(QString, commandLine);
        QFETCH(bool, offered);
        BusClient client(QStringLiteral("offer"));
        ModalDriver driver;
        RunStartUp(commandLine, driver, [&](MainDialog& dialog) {
            QCOMPARE(client.NameOwner(TessaroName), offered ? ThisProcess() : QString());
            // With no object alive, Escape ends the dialog in either start.
            QTest::keyClick(dialog.focusWidget(), Qt::Key_Escape);
        });
        QVERIFY(driver.Finished());
        QVERIFY(!client.NameHasOwner(TessaroName));
    }

    // The factory's two properties, read the standard way.
    void factoryProperties()
    {
        BusClient client(QStringLiteral("properties"));
        ModalDriver driver;
        RunStartUp(QStringLiteral("-Embedding"), driver, [&](MainDialog& dialog) {
            for (const QString& name : {QStringLiteral("CLSID"), QStringLiteral("ProgID")}) {
                const QDBusMessage reply =
                    client.Call(TessaroName, FactoryPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                QStringLiteral("Get"), {QStringLiteral("Tessaro.ClassFactory"), name});
                QCOMPARE(ErrorOf(reply), QStringLiteral("reply"));
                QCOMPARE(reply.arguments().value(0).value<QDBusVariant>().variant().toString(),
                         name == QLatin1String("CLSID") ? TessaroClsid : TessaroName);
            }
            QTest::keyClick(dialog.focusWidget(), Qt::Key_Escape);
        });
        QVERIFY(driver.Finished());
    }

    // CreateInstance: the class by its CLSID, the interfaces IUnknown,
    // IDispatch and the class's own, in either case. A success holds the
    // dialog for the client, with one reference, and gives up the bus name
    // (single use); a failure changes nothing.
    void createInstance_data() { AddGuidRows(true); }

    void createInstance()
    {
        QFETCH(QString, clsid);
        QFETCH(QString, iid);
        QFETCH(QString, error);
        BusClient client(QStringLiteral("create"));
        ModalDriver driver;
        RunStartUp(QStringLiteral("-Embedding"), driver, [&](MainDialog& dialog) {
            const QDBusMessage created = client.CreateInstance(TessaroName, clsid, iid);
            if (!error.isEmpty()) {
                QVERIFY2(ErrorOf(created).startsWith(error), qPrintable(ErrorOf(created)));
                QVERIFY(!dialog.HeldByClient());
                QCOMPARE(client.NameOwner(TessaroName), ThisProcess());
                QTest::keyClick(dialog.focusWidget(), Qt::Key_Escape);
                return;
            }
            QCOMPARE(ErrorOf(created), QStringLiteral("reply"));
            QCOMPARE(created.service(), ThisProcess());
            QVERIFY2(QRegularExpression(QStringLiteral("^/Tessaro/Application/[1-9][0-9]*$"))
                         .match(PathOf(created))
                         .hasMatch(),
                     qPrintable(PathOf(created)));
            QVERIFY(dialog.HeldByClient());
            QCOMPARE(ReferenceCount(client, ThisProcess(), PathOf(created)), 1u);
            QVERIFY(!client.NameHasOwner(TessaroName));
            QCOMPARE(ErrorOf(client.OnObject(ThisProcess(), PathOf(created), QStringLiteral("Release"))),
                     QStringLiteral("reply"));
        });
        QVERIFY(driver.Finished());
    }

    // QueryInterface answers with the same object and one more reference,
    // for the same identifiers as CreateInstance; GetIDsOfNames and Invoke
    // find no member.
    void objectCalls_data() { AddGuidRows(false); }

    void objectCalls()
    {
        QFETCH(QString, iid);
        QFETCH(QString, error);
        BusClient client(QStringLiteral("calls"));
        ModalDriver driver;
        RunStartUp(QStringLiteral("-Embedding"), driver, [&](MainDialog& dialog) {
            const QDBusMessage created = client.CreateInstance(TessaroName, TessaroClsid, IDispatchIid);
            QCOMPARE(ErrorOf(created), QStringLiteral("reply"));
            const QString server = created.service();
            const QString path = PathOf(created);
            const auto call = [&](const QString& method, const QVariantList& arguments = {}) {
                return client.OnObject(server, path, method, arguments);
            };

            const QDBusMessage queried = call(QStringLiteral("QueryInterface"), {iid});
            if (error.isEmpty()) {
                QCOMPARE(ErrorOf(queried), QStringLiteral("reply"));
                QCOMPARE(PathOf(queried), path);
            } else {
                QVERIFY2(ErrorOf(queried).startsWith(error), qPrintable(ErrorOf(queried)));
            }
            const uint held = error.isEmpty() ? 2 : 1;
            QCOMPARE(call(QStringLiteral("AddRef")).arguments().value(0).toUInt(), held + 1);

            const QDBusMessage ids = call(QStringLiteral("GetIDsOfNames"), {QStringList{QStringLiteral("Quit")}});
            QVERIFY2(
                ErrorOf(ids).startsWith(QLatin1String("Tessaro.Error.UnknownName: 0x80020006 DISP_E_UNKNOWNNAME: ")),
                qPrintable(ErrorOf(ids)));
            const QDBusMessage invoked = call(QStringLiteral("Invoke"), {0, QVariant::fromValue(QVariantList{})});
            QVERIFY2(ErrorOf(invoked).startsWith(
                         QLatin1String("Tessaro.Error.MemberNotFound: 0x80020003 DISP_E_MEMBERNOTFOUND: ")),
                     qPrintable(ErrorOf(invoked)));

            for (uint left = held; left > 0; --left)
                QCOMPARE(call(QStringLiteral("Release")).arguments().value(0).toUInt(), left);
            QVERIFY(dialog.HeldByClient());
            QCOMPARE(call(QStringLiteral("Release")).arguments().value(0).toUInt(), 0u);
            // The object leaves the bus with its last reference.
            QCOMPARE(call(QStringLiteral("AddRef")).errorName(),
                     QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"));
        });
        QVERIFY(driver.Finished());
    }

    // Each connection releases only what it holds: a Release beyond that
    // fails with NotHeld and changes nothing.
    void referencesArePerConnection()
    {
        BusClient first(QStringLiteral("first"));
        BusClient second(QStringLiteral("second"));
        ModalDriver driver;
        RunStartUp(QStringLiteral("-Embedding"), driver, [&](MainDialog&) {
            const QDBusMessage created = first.CreateInstance(TessaroName, TessaroClsid, TessaroIid);
            const QString path = PathOf(created);
            const QString server = created.service();
            QCOMPARE(second.OnObject(server, path, QStringLiteral("AddRef")).arguments().value(0).toUInt(), 2u);
            QCOMPARE(second.OnObject(server, path, QStringLiteral("Release")).arguments().value(0).toUInt(), 1u);
            const QDBusMessage extra = second.OnObject(server, path, QStringLiteral("Release"));
            QVERIFY2(ErrorOf(extra).startsWith(QLatin1String("Tessaro.Error.NotHeld: 0x8000FFFF E_UNEXPECTED: ")),
                     qPrintable(ErrorOf(extra)));
            QCOMPARE(ReferenceCount(first, server, path), 1u);
            QCOMPARE(first.OnObject(server, path, QStringLiteral("Release")).arguments().value(0).toUInt(), 0u);
        });
        QVERIFY(driver.Finished());
    }

    // A client that leaves the bus loses its references, as a dead COM
    // client's objects are reclaimed: the last one to leave ends the start.
    void clientsThatLeaveLoseTheirReferences()
    {
        BusClient first(QStringLiteral("leaving first"));
        BusClient second(QStringLiteral("leaving second"));
        bool secondLeft = false;
        ModalDriver driver;
        RunStartUp(QStringLiteral("-Embedding"), driver, [&](MainDialog& dialog) {
            const QDBusMessage created = first.CreateInstance(TessaroName, TessaroClsid, IDispatchIid);
            const QString path = PathOf(created);
            const QString server = created.service();
            for (int i = 0; i < 2; ++i)
                QCOMPARE(
                    ErrorOf(second.OnObject(created.service(), path, QStringLiteral("QueryInterface"), {IUnknownIid})),
                    QStringLiteral("reply"));
            QCOMPARE(ReferenceCount(first, server, path), 3u);
            second.Disconnect();
            QTRY_COMPARE(ReferenceCount(first, server, path), 1u);
            QVERIFY(dialog.isVisible());
            secondLeft = true;
            first.Disconnect();
            // The start ends from the dialog's own run.
        });
        QVERIFY(driver.Finished());
        QVERIFY(secondLeft);
    }

    // While the object lives, Quit and the close box only hide the dialog
    // and the run goes on; releasing the object ends it.
    void hiddenWhileTheObjectLives_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("Quit") << "Quit";
        QTest::newRow("close box") << "close box";
    }

    void hiddenWhileTheObjectLives()
    {
        QFETCH(QString, way);
        BusClient client(QStringLiteral("hiding"));
        bool released = false;
        bool returned = false;
        ModalDriver driver;
        RunStartUp(QStringLiteral("-Embedding"), driver, [&](MainDialog& dialog) {
            const QDBusMessage created = client.CreateInstance(TessaroName, TessaroClsid, IDispatchIid);
            QCOMPARE(ErrorOf(created), QStringLiteral("reply"));
            if (way == QLatin1String("Quit"))
                QTest::mouseClick(Child(&dialog, "quit"), Qt::LeftButton);
            else
                dialog.close();
            QVERIFY(!dialog.isVisible());
            // Later, from the dialog's run, which must still be going on.
            QTimer::singleShot(200, &dialog, [&, created] {
                QVERIFY(!returned);
                QVERIFY(!dialog.isVisible());
                QCOMPARE(ErrorOf(client.OnObject(created.service(), PathOf(created), QStringLiteral("Release"))),
                         QStringLiteral("reply"));
                released = true;
            });
        });
        returned = true;
        QVERIFY(driver.Finished());
        QVERIFY(released);
    }

    // Released with the dialog on screen: the dialog goes and the run ends.
    void releaseEndsTheVisibleDialog()
    {
        BusClient client(QStringLiteral("visible"));
        bool releasedWhileVisible = false;
        ModalDriver driver;
        RunStartUp(QStringLiteral("-Embedding"), driver, [&](MainDialog& dialog) {
            const QDBusMessage created = client.CreateInstance(TessaroName, TessaroClsid, IDispatchIid);
            QVERIFY(dialog.isVisible());
            releasedWhileVisible = true;
            QCOMPARE(client.OnObject(created.service(), PathOf(created), QStringLiteral("Release")).arguments(),
                     QVariantList{0u});
            QTRY_VERIFY(!dialog.isVisible());
        });
        QVERIFY(driver.Finished());
        QVERIFY(releasedWhileVisible);
    }

    // Released while the parameters dialog is open over the main dialog:
    // nothing is destroyed, the process is the user's from then on, and
    // Quit ends the main dialog normally once the parameters dialog closes.
    void releaseUnderTheParametersDialog()
    {
        BusClient client(QStringLiteral("parameters"));
        bool parametersClosed = false;
        ModalDriver driver;
        RunStartUp(QStringLiteral("-Embedding"), driver, [&](MainDialog& dialog) {
            const QDBusMessage created = client.CreateInstance(TessaroName, TessaroClsid, IDispatchIid);
            driver.Then([&](QWidget* parameters) {
                QCOMPARE(parameters->windowTitle(), QStringLiteral("Filtering parameters"));
                QCOMPARE(client.OnObject(created.service(), PathOf(created), QStringLiteral("Release")).arguments(),
                         QVariantList{0u});
                QTRY_VERIFY(!dialog.HeldByClient());
                QVERIFY(dialog.isVisible());
                QTest::keyClick(parameters->focusWidget(), Qt::Key_Escape);
                parametersClosed = true;
            });
            QTest::mouseClick(Child(&dialog, "advanced"), Qt::LeftButton);
            QVERIFY(parametersClosed);
            QTest::qWait(100);
            QVERIFY(dialog.isVisible());
            QTest::mouseClick(Child(&dialog, "quit"), Qt::LeftButton);
            QVERIFY(!dialog.isVisible());
        });
        QVERIFY(driver.Finished());
        QVERIFY(parametersClosed);
    }

    // A second object from the same factory, through the server's own
    // connection once the name is given up: the dialog stays held until
    // both have gone.
    void twoObjectsInOneProcess()
    {
        BusClient client(QStringLiteral("two"));
        bool hiddenWithTheOlder = false;
        ModalDriver driver;
        RunStartUp(QStringLiteral("-Embedding"), driver, [&](MainDialog& dialog) {
            const QDBusMessage older = client.CreateInstance(TessaroName, TessaroClsid, IDispatchIid);
            const QString server = older.service();
            const QDBusMessage newer = client.CreateInstance(server, TessaroClsid, IDispatchIid);
            QCOMPARE(ErrorOf(newer), QStringLiteral("reply"));
            QVERIFY(PathOf(newer) != PathOf(older));
            QVERIFY(dialog.HeldByClient());

            QCOMPARE(client.OnObject(server, PathOf(newer), QStringLiteral("Release")).arguments(), QVariantList{0u});
            QTest::qWait(100);
            QVERIFY(dialog.HeldByClient());
            QVERIFY(dialog.isVisible());
            QTest::mouseClick(Child(&dialog, "quit"), Qt::LeftButton);
            QVERIFY(!dialog.isVisible());
            hiddenWithTheOlder = true;
            QCOMPARE(client.OnObject(server, PathOf(older), QStringLiteral("Release")).arguments(), QVariantList{0u});
        });
        QVERIFY(driver.Finished());
        QVERIFY(hiddenWithTheOlder);
    }

    // A factory whose class cannot be allocated answers the client with the
    // out-of-memory error, and the process goes on.
    void outOfMemory()
    {
        ServerLock lock;
        ObjectFactory noMemory(QStringLiteral("{0E2F4A6C-1111-4222-8333-944455556666}"), NoMemoryClass, true,
                               QStringLiteral("Tessaro.Test.NoMemory"), lock);
        BusClient client(QStringLiteral("no memory"));
        ModalDriver driver;
        RunStartUp(QStringLiteral("-Embedding"), driver, [&](MainDialog& dialog) {
            const QDBusMessage failed =
                client.Call(QStringLiteral("Tessaro.Test.NoMemory"), QStringLiteral("/Tessaro/Test/NoMemory"),
                            QStringLiteral("Tessaro.ClassFactory"), QStringLiteral("CreateInstance"),
                            {QStringLiteral("{0E2F4A6C-1111-4222-8333-944455556666}"), IDispatchIid});
            QVERIFY2(ErrorOf(failed).startsWith(
                         QLatin1String("org.freedesktop.DBus.Error.NoMemory: 0x8007000E E_OUTOFMEMORY: ")),
                     qPrintable(ErrorOf(failed)));
            QVERIFY(!dialog.HeldByClient());
            QVERIFY(dialog.isVisible());
            const QDBusMessage created = client.CreateInstance(TessaroName, TessaroClsid, IDispatchIid);
            QCOMPARE(ErrorOf(created), QStringLiteral("reply"));
            QCOMPARE(client.OnObject(created.service(), PathOf(created), QStringLiteral("Release")).arguments(),
                     QVariantList{0u});
        });
        QVERIFY(driver.Finished());
    }

    // One connection holds at most 1,024 live objects: the next creation
    // fails as out of memory, while the process goes on, other clients
    // still create, and a release makes room again.
    void objectsPerClientCapped()
    {
        BusClient greedy(QStringLiteral("greedy"));
        BusClient other(QStringLiteral("other"));
        ModalDriver driver;
        RunStartUp(QStringLiteral("-Embedding"), driver, [&](MainDialog& dialog) {
            const QDBusMessage first = greedy.CreateInstance(TessaroName, TessaroClsid, IDispatchIid);
            QCOMPARE(ErrorOf(first), QStringLiteral("reply"));
            const QString server = first.service();
            QStringList paths{PathOf(first)};
            while (paths.size() < 1024) {
                const QDBusMessage created = greedy.CreateInstance(server, TessaroClsid, IDispatchIid);
                QCOMPARE(ErrorOf(created), QStringLiteral("reply"));
                paths << PathOf(created);
            }
            const QDBusMessage refused = greedy.CreateInstance(server, TessaroClsid, IDispatchIid);
            QVERIFY2(ErrorOf(refused).startsWith(
                         QLatin1String("org.freedesktop.DBus.Error.NoMemory: 0x8007000E E_OUTOFMEMORY: ")),
                     qPrintable(ErrorOf(refused)));
            QVERIFY(dialog.isVisible());

            const QDBusMessage others = other.CreateInstance(server, TessaroClsid, IDispatchIid);
            QCOMPARE(ErrorOf(others), QStringLiteral("reply"));
            QCOMPARE(greedy.OnObject(server, paths.takeLast(), QStringLiteral("Release")).arguments(),
                     QVariantList{0u});
            const QDBusMessage again = greedy.CreateInstance(server, TessaroClsid, IDispatchIid);
            QCOMPARE(ErrorOf(again), QStringLiteral("reply"));

            // The greedy client goes, its objects with it; the other's last.
            greedy.Disconnect();
            QTest::qWait(200);
            QVERIFY(dialog.isVisible());
            QCOMPARE(other.OnObject(server, PathOf(others), QStringLiteral("Release")).arguments(), QVariantList{0u});
        });
        QVERIFY(driver.Finished());
    }

    // A call that arrives while "Load Image" runs its job is answered once
    // the job has ended, never from inside it.
    void callsWaitForTheJob()
    {
        TempDir dir;
        const std::string input = dir / "tall.bmp";
        WriteFileBytes(input, EncodeBmp(RandomImage(1, 64 * 2000, 3)));
        BusClient client(QStringLiteral("waiting"));
        ModalDriver driver;
        RunStartUp(QStringLiteral("-Embedding"), driver, [&](MainDialog& dialog) {
            const QDBusMessage created = client.CreateInstance(TessaroName, TessaroClsid, IDispatchIid);
            QCOMPARE(ErrorOf(created), QStringLiteral("reply"));
            const QString server = created.service();
            const QString path = PathOf(created);
            auto* bar = dialog.findChild<QProgressBar*>(QStringLiteral("progress"));

            // On the first paint of the moving bar the call is sent, and the
            // job waits long enough for it to reach this process; on the
            // full bar it must still be unanswered.
            QDBusConnection connection =
                QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("waiting async"));
            std::unique_ptr<QDBusPendingCall> pending;
            bool answeredDuringJob = false;
            class OnPaint : public QObject {
            public:
                explicit OnPaint(std::function<void()> action) : action_(std::move(action)) {}
                bool eventFilter(QObject*, QEvent* event) override
                {
                    if (event->type() == QEvent::Paint)
                        action_();
                    return false;
                }

            private:
                std::function<void()> action_;
            } onPaint([&] {
                if (bar->maximum() <= 100 || bar->value() == 0)
                    return;
                if (!pending) {
                    QDBusMessage call = QDBusMessage::createMethodCall(
                        server, path, QStringLiteral("Tessaro.Application"), QStringLiteral("AddRef"));
                    pending = std::make_unique<QDBusPendingCall>(connection.asyncCall(call));
                    QThread::msleep(300);
                } else if (bar->value() == bar->maximum()) {
                    QThread::msleep(300);
                    answeredDuringJob = pending->isFinished();
                }
            });
            bar->installEventFilter(&onPaint);
            for (const std::string& file : {input, dir / "out.bmp"}) {
                driver.Then([file](QWidget* window) {
                    auto* edit = window->findChild<QLineEdit*>("fileNameEdit");
                    edit->setText(QString::fromStdString(file));
                    QTest::keyClick(edit, Qt::Key_Return);
                });
            }
            QTest::mouseClick(Child(&dialog, "loadImage"), Qt::LeftButton);
            bar->removeEventFilter(&onPaint);
            QVERIFY(pending);
            QVERIFY(!answeredDuringJob);
            pending->waitForFinished();
            QCOMPARE(ErrorOf(pending->reply()), QStringLiteral("reply"));
            // The client's own reference and the one just added.
            QCOMPARE(pending->reply().arguments().value(0).toUInt(), 2u);
            // The connection closes once nothing refers to it, and its
            // reference goes with it.
            pending.reset();
            connection = QDBusConnection(QString());
            QDBusConnection::disconnectFromBus(QStringLiteral("waiting async"));
            QTRY_COMPARE(ReferenceCount(client, server, path), 1u);
            QCOMPARE(client.OnObject(server, path, QStringLiteral("Release")).arguments(), QVariantList{0u});
        });
        QVERIFY(driver.Finished());
    }
};

int main(int argc, char** argv)
{
    if (const int status = RunOnOwnSessionBus(argc, argv, 280); status >= 0)
        return status;
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    ServerTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ServerTest.moc"
