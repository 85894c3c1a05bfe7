// Start-up: the switches that tell an automation start from a user start,
// what --help and --version print, the main dialog run to its end, and the
// tool's icon.
#include <QImage>
#include <QTest>
#include <set>

#include "app/Information.h"
#include "app/StartMode.h"
#include "app/StartUp.h"
#include "res/AppIcon.h"
#include "tests/ui/ModalDriver.h"
#include "ui/MainDialog.h"

// Checks start-up from the text of the command line to a running main dialog. Arguments are joined
// into one string, that string decides between an automation and a user start, and a request for
// information is recognised separately from the argument list. Only one test really starts the
// tool; it queues its key press in a ModalDriver first, because RunTessaro() blocks until the
// dialog ends. The icon test stands apart and reads the pixels of the finished images.
class StartUpTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { CloseWindowsLeftOpen(); }

    void startMode_data()
    {
        QTest::addColumn<QString>("commandLine");
        QTest::addColumn<bool>("automation");
        QTest::newRow("nothing") << "" << false;
        QTest::newRow("-Embedding") << "-Embedding" << true;
        QTest::newRow("/Embedding") << "/Embedding" << true;
        QTest::newRow("-Automation") << "-Automation" << true;
        QTest::newRow("/Automation") << "/Automation" << true;
        // Case counts, and so does the sign in front: the next row has the right words without -
        // or / and is a user start.
        QTest::newRow("lower case") << "-embedding /automation" << false;
        QTest::newRow("without - or /") << "Embedding Automation" << false;
        QTest::newRow("after a file name") << "scan.bmp /Automation" << true;
        // The switch is searched for as a piece of the text, not as a whole argument, so letters
        // after it do not matter, nor do letters before it as in "x-Embedding".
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
        // The program's own name is dropped, so a start without arguments gives an empty text.
        QCOMPARE(CommandLineText({"Tessaro"}), QString());
        // Arguments are joined by single spaces without quotes, so the space inside "a b.bmp"
        // looks like any other.
        QCOMPARE(CommandLineText({"/usr/bin/Tessaro", "a b.bmp", "/Automation"}),
                 QStringLiteral("a b.bmp /Automation"));
    }

    // --help and --version anywhere ask for a text instead of a start.
    void information_data()
    {
        QTest::addColumn<QStringList>("arguments");
        // One column serves two purposes: it is the expected beginning of the text and, by being
        // empty or not, the expected answer of AsksForInformation().
        QTest::addColumn<QString>("begins");  // empty: a start
        QTest::newRow("nothing") << QStringList{} << "";
        QTest::newRow("-Embedding") << QStringList{"-Embedding"} << "";
        // With a single dash this is no request for help, so the tool starts.
        QTest::newRow("-help") << QStringList{"-help"} << "";
        QTest::newRow("--help") << QStringList{"--help"} << "Usage: Tessaro [-Embedding | -Automation]\n";
        QTest::newRow("--help after -Embedding") << QStringList{"-Embedding", "--help"} << "Usage: Tessaro";
        QTest::newRow("--version") << QStringList{"--version"} << "Tessaro 1.0.0.1\n";
    }

    void information()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, begins);
        QCOMPARE(AsksForInformation(arguments), !begins.isEmpty());
        if (!begins.isEmpty())
            QVERIFY(InformationText(arguments).startsWith(begins));
    }

    // The usage names the start modes and where a user start registers.
    void usageNamesRegistration()
    {
        const QString usage = InformationText({"--help"});
        // The two paths are put together from the same XDG variables that the test's environment
        // sets, so no fixed home directory is assumed.
        for (const QString& part :
             {QStringLiteral("-Embedding"), QStringLiteral("-Automation"), QStringLiteral("Tessaro.Application"),
              QStringLiteral("--version"), qEnvironmentVariable("XDG_CONFIG_HOME") + "/Tessaro/registration.ini",
              qEnvironmentVariable("XDG_DATA_HOME") + "/dbus-1/services/Tessaro.Application.service"})
            QVERIFY2(usage.contains(part), qPrintable(part));
    }

    // A user start runs the main dialog and returns once it has ended.
    void userStartRunsTheMainDialog()
    {
        ModalDriver driver;
        driver.Then([&](QWidget* window) {
            QVERIFY(qobject_cast<MainDialog*>(window));
            QCOMPARE(window->windowTitle(), QStringLiteral("Tessaro V1.2"));
            // Sent to the widget that has the focus, as a real key press would be, so it must find
            // its way up to the dialog to close it.
            QTest::keyClick(window->focusWidget(), Qt::Key_Escape);
        });
        // Blocks until the callback has closed the dialog, and 0 is the result of a normal end.
        QCOMPARE(RunTessaro(QString()), 0);
        QVERIFY(driver.Finished());
        // The whole list is compared, so a second window during the run would fail the test.
        QCOMPARE(driver.seen, QStringList{"Tessaro V1.2"});
    }

    // The icon: a 32 x 32 and a 16 x 16 image of at most 16 colours.
    void icon_data()
    {
        QTest::addColumn<int>("side");
        QTest::newRow("32") << 32;
        QTest::newRow("16") << 16;
    }

    void icon()
    {
        QFETCH(int, side);
        const QIcon icon = AppIcon();
        // Asked first because QIcon would scale the larger image down to 16 x 16 if the small one
        // were absent.
        QVERIFY(icon.availableSizes().contains(QSize(side, side)));
        const QImage image = icon.pixmap(side, side).toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(image.size(), QSize(side, side));
        // Fully transparent pixels are all entered as 0, whatever colour they carry, so
        // transparency counts as one of the 16.
        std::set<QRgb> colours;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                colours.insert(qAlpha(image.pixel(x, y)) == 0 ? 0 : image.pixel(x, y));
        // An empty or nearly plain image would keep to the upper limit too; more than four colours
        // rules that out.
        QVERIFY(colours.size() > 4);
        QVERIFY(colours.size() <= 16);
    }
};

QTEST_MAIN(StartUpTest)
#include "StartUpTest.moc"
