// Start-up: the switches that tell an automation start from a user start,
// the main dialog run as the main window, and the program's resources.
#include <QImage>
#include <QTest>
#include <set>

#include "app/StartMode.h"
#include "app/Tessaro.h"
#include "res/Resource.h"
#include "res/VersionInfo.h"
#include "tests/ui/ModalDriver.h"
#include "ui/TessaroDlg.h"
#include "ui/platform/ResourceLookup.h"

class StartUpTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup()
    {
        const QStringList left = VisibleTopLevels();
        CloseAllTopLevels();
        QVERIFY2(left.isEmpty(), qPrintable(left.join(u'\n')));
    }

    void startMode_data()
    {
        QTest::addColumn<QString>("commandLine");
        QTest::addColumn<bool>("automation");
        QTest::newRow("nothing") << "" << false;
        QTest::newRow("-Embedding") << "-Embedding" << true;
        QTest::newRow("/Embedding") << "/Embedding" << true;
        QTest::newRow("-Automation") << "-Automation" << true;
        QTest::newRow("/Automation") << "/Automation" << true;
        QTest::newRow("lower case") << "-embedding /automation" << false;
        QTest::newRow("without - or /") << "Embedding Automation" << false;
        QTest::newRow("after a file name") << "scan.bmp /Automation" << true;
        QTest::newRow("more letters after the word") << "/AutomationServer" << true;
        QTest::newRow("inside a word") << "x-Embedding" << true;
        QTest::newRow("a space between") << "- Embedding" << false;
    }

    void startMode()
    {
        QFETCH(QString, commandLine);
        QFETCH(bool, automation);
        QCOMPARE(StartModeOf(commandLine), automation ? StartMode::Automation : StartMode::User);
    }

    void commandLineJoinsArgumentsAfterTheProgram()
    {
        QCOMPARE(CommandLineText({"Tessaro"}), QString());
        QCOMPARE(CommandLineText({"/usr/bin/Tessaro", "a b.bmp", "/Automation"}),
                 QStringLiteral("a b.bmp /Automation"));
    }

    // The main dialog runs as the main window; start-up returns false once
    // it has ended.
    void initInstanceRunsTheMainDialog()
    {
        CTessaroApp app;
        QCOMPARE(Application::Instance(), &app);
        QWidget* mainWindow = nullptr;
        ModalDriver driver;
        driver.Then([&](QWidget* window) {
            QVERIFY(qobject_cast<CTessaroDlg*>(window));
            QCOMPARE(window->windowTitle(), QStringLiteral("Tessaro V1.2"));
            mainWindow = app.m_pMainWnd;
            QTest::keyClick(window->focusWidget(), Qt::Key_Escape);
        });
        QCOMPARE(app.InitInstance(), false);
        QVERIFY(driver.Finished());
        QCOMPARE(driver.seen, QStringList{"Tessaro V1.2"});
        QVERIFY(mainWindow);
        QVERIFY(!app.m_pMainWnd);
    }

    void strings()
    {
        QCOMPARE(
            LoadStringResource(IDS_OLE_INIT_FAILED),
            QStringLiteral("OLE initialization failed.  Make sure that the OLE libraries are the correct version."));
        QCOMPARE(LoadStringResource(IDS_ABOUTBOX), QStringLiteral("&About Tessaro..."));
        QVERIFY(LoadStringResource(102).isEmpty());
    }

    // Icon 128: a 32 x 32 and a 16 x 16 image of at most 16 colours.
    void icon_data()
    {
        QTest::addColumn<int>("side");
        QTest::newRow("32") << 32;
        QTest::newRow("16") << 16;
    }

    void icon()
    {
        QFETCH(int, side);
        const QIcon icon = LoadIconResource(IDR_MAINFRAME);
        QVERIFY(icon.availableSizes().contains(QSize(side, side)));
        const QImage image = icon.pixmap(side, side).toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(image.size(), QSize(side, side));
        std::set<QRgb> colours;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                colours.insert(qAlpha(image.pixel(x, y)) == 0 ? 0 : image.pixel(x, y));
        QVERIFY(colours.size() > 4);
        QVERIFY(colours.size() <= 16);
        QVERIFY(LoadIconResource(129).isNull());
    }

    void versionData()
    {
        const VersionInfo& v = TessaroVersionInfo;
        QCOMPARE(QList<int>(std::begin(v.fileVersion), std::end(v.fileVersion)), QList<int>({1, 0, 0, 1}));
        QCOMPARE(QList<int>(std::begin(v.productVersion), std::end(v.productVersion)), QList<int>({1, 0, 0, 1}));
        QCOMPARE(QString(v.fileVersionText), QStringLiteral("1, 0, 0, 1"));
        QCOMPARE(QString(v.productVersionText), QStringLiteral("1, 0, 0, 1"));
        QCOMPARE(QString(v.fileDescription), QStringLiteral("Tessaro MFC Application"));
        QCOMPARE(QString(v.internalName), QStringLiteral("Tessaro"));
        QCOMPARE(QString(v.originalFileName), QStringLiteral("Tessaro.EXE"));
        QCOMPARE(QString(v.productName), QStringLiteral("Tessaro Application"));
    }
};

QTEST_MAIN(StartUpTest)
#include "StartUpTest.moc"
