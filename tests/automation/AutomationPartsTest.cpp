// The automation server's parts that need no bus: the application lock and
// what its release does to the main dialog, the links between the dialog and
// its proxies, the activation file, the registry update that stops at a
// failed write, and the display check before Qt starts.
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <memory>
#include <sys/stat.h>

#include "app/DisplayCheck.h"
#include "app/Tessaro.h"
#include "res/Resource.h"
#include "tests/ui/ModalDriver.h"
#include "ui/DlgProxy.h"
#include "ui/TessaroDlg.h"
#include "ui/automation/ActivationFile.h"
#include "ui/platform/ApplicationLock.h"

namespace {

ino_t InodeOf(const QString& path)
{
    struct stat info {};
    return stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

QString ReadText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

}  // namespace

class AutomationPartsTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup()
    {
        SetUserControl(true);
        QCOMPARE(AppLockCount(), 0);
        const QStringList left = VisibleTopLevels();
        CloseAllTopLevels();
        QVERIFY2(left.isEmpty(), qPrintable(left.join(u'\n')));
    }

    // The last proxy going destroys the main dialog only in a process not
    // under the user's control, and only when no modal window is over the
    // dialog; either way the user has control afterwards.
    void lastProxyGoing_data()
    {
        QTest::addColumn<bool>("userControl");
        QTest::addColumn<bool>("aboutBoxOver");
        QTest::addColumn<bool>("destroyed");
        QTest::newRow("automation start") << false << false << true;
        QTest::newRow("automation start, About box open") << false << true << false;
        QTest::newRow("user start") << true << false << false;
    }

    void lastProxyGoing()
    {
        QFETCH(bool, userControl);
        QFETCH(bool, aboutBoxOver);
        QFETCH(bool, destroyed);
        CTessaroApp app;
        CTessaroDlg dialog;
        app.m_pMainWnd = &dialog;
        SetUserControl(userControl);
        bool proxyGone = false;
        ModalDriver driver;
        driver.Then([&](QWidget*) {
            auto* proxy = new CTessaroDlgAutoProxy;
            QCOMPARE(AppLockCount(), 1);
            QCOMPARE(dialog.m_pAutoProxy, proxy);
            QCOMPARE(proxy->m_pDialog, &dialog);
            if (aboutBoxOver) {
                driver.Then([&, proxy](QWidget* about) {
                    QCOMPARE(about->windowTitle(), QStringLiteral("About Tessaro"));
                    delete proxy;
                    proxyGone = true;
                    QTest::keyClick(about, Qt::Key_Escape);
                });
                dialog.OnSysCommand(IDM_ABOUTBOX, 0);
            } else {
                delete proxy;
                proxyGone = true;
            }
            QCOMPARE(AppLockCount(), 0);
            QVERIFY(!dialog.m_pAutoProxy);
            QVERIFY(UserControl());
            QCOMPARE(dialog.isVisible(), !destroyed);
            if (!destroyed)
                QTest::keyClick(dialog.focusWidget(), Qt::Key_Escape);
        });
        QCOMPARE(dialog.DoModal(), destroyed ? -1 : int(IDCANCEL));
        QVERIFY(driver.Finished());
        QVERIFY(proxyGone);
        app.m_pMainWnd = nullptr;
    }

    // The dialog links to the newest proxy and, when that one goes, back to
    // the newest one left; a dialog that goes first is forgotten by every
    // proxy.
    void dialogAndProxyLinks()
    {
        CTessaroApp app;
        auto dialog = std::make_unique<CTessaroDlg>();
        app.m_pMainWnd = dialog.get();
        auto* older = new CTessaroDlgAutoProxy;
        auto* newer = new CTessaroDlgAutoProxy;
        QCOMPARE(dialog->m_pAutoProxy, newer);
        QCOMPARE(older->m_pDialog, dialog.get());
        QCOMPARE(newer->m_pDialog, dialog.get());

        delete newer;
        QCOMPARE(dialog->m_pAutoProxy, older);
        auto* newest = new CTessaroDlgAutoProxy;
        QCOMPARE(dialog->m_pAutoProxy, newest);
        delete older;
        QCOMPARE(dialog->m_pAutoProxy, newest);
        auto* last = new CTessaroDlgAutoProxy;
        QCOMPARE(AppLockCount(), 2);

        app.m_pMainWnd = nullptr;
        dialog.reset();
        QVERIFY(!newest->m_pDialog);
        QVERIFY(!last->m_pDialog);
        delete last;
        delete newest;
    }

    // The Exec line: the quoted path, with the characters that the bus's
    // parser takes specially inside double quotes escaped, then the switch.
    void activationFileText_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("execLine");
        QTest::newRow("plain") << "/usr/bin/Tessaro"
                               << "Exec=\"/usr/bin/Tessaro\" -Embedding";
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
        QVERIFY(!dataHome.isEmpty());
        QDir(dataHome).removeRecursively();
        const QString path = dataHome + QStringLiteral("/dbus-1/services/Tessaro.Test.service");
        QCOMPARE(ActivationFilePath(QStringLiteral("Tessaro.Test")), path);

        const QString first = QStringLiteral("[D-BUS Service]\nName=Tessaro.Test\nExec=\"/a\" -Embedding\n");
        const QString second = QStringLiteral("[D-BUS Service]\nName=Tessaro.Test\nExec=\"/b\" -Embedding\n");
        QVERIFY(WriteActivationFile(QStringLiteral("Tessaro.Test"), first));
        QCOMPARE(ReadText(path), first);
        const ino_t written = InodeOf(path);
        QVERIFY(WriteActivationFile(QStringLiteral("Tessaro.Test"), first));
        QCOMPARE(InodeOf(path), written);
        QVERIFY(WriteActivationFile(QStringLiteral("Tessaro.Test"), second));
        QCOMPARE(ReadText(path), second);
        QVERIFY(InodeOf(path) != written);

        // A file where the services folder should be.
        QDir(dataHome).removeRecursively();
        QVERIFY(QDir().mkpath(dataHome));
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
        QVERIFY(QDir().mkpath(configHome + QStringLiteral("/Tessaro/registration.ini")));
        QVERIFY(!ObjectFactory::UpdateRegistryAll());
        QVERIFY(!QFile::exists(ActivationFilePath(QStringLiteral("Tessaro.Application"))));
        QVERIFY(QDir(configHome + QStringLiteral("/Tessaro")).removeRecursively());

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
        QTest::newRow("xcb without DISPLAY") << none << "xcb"
                                             << ""
                                             << "wayland-0" << false;
        QTest::newRow("wayland without WAYLAND_DISPLAY") << none << "wayland"
                                                         << ":0"
                                                         << "" << false;
        QTest::newRow("a list, the second at hand") << none << "wayland;xcb"
                                                    << ":0"
                                                    << "" << true;
        QTest::newRow("a list, none at hand") << none << "wayland;xcb"
                                              << ""
                                              << "" << false;
        QTest::newRow("offscreen with options") << none << "offscreen:fontengine=freetype"
                                                << ""
                                                << "" << true;
        QTest::newRow("-platform before the variable") << QStringList{"Tessaro", "-platform", "offscreen"} << "xcb"
                                                       << ""
                                                       << "" << true;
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
        QProcessEnvironment environment;
        if (!platform.isEmpty())
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        if (!display.isEmpty())
            environment.insert(QStringLiteral("DISPLAY"), display);
        if (!waylandDisplay.isEmpty())
            environment.insert(QStringLiteral("WAYLAND_DISPLAY"), waylandDisplay);
        const QString missing = MissingDisplay(arguments, environment);
        QVERIFY2(missing.isEmpty() == available, qPrintable(missing));
    }
};

QTEST_MAIN(AutomationPartsTest)
#include "AutomationPartsTest.moc"
