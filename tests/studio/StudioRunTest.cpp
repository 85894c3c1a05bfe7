// Saving and folder runs from Tessaro Studio: Ctrl+S proposes
// Tessaro_<name> beside the input and writes tessaro-cli's file; the
// classic filter is refused on 16-bit samples; a folder run writes every
// picture of a folder in its own format, lists what failed, and when
// cancelled leaves the pictures done complete and no other file behind.
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <filesystem>

#include "job/UsableCores.h"
#include "studio/FolderRunDialog.h"
#include "tests/studio/StudioDriver.h"
#include "tests/studio/StudioFixtures.h"
#include "tests/support/TempDir.h"
#include "tests/ui/ModalDriver.h"

namespace {

// Checks saving and folder runs through real windows over temporary folders, by comparing the
// written bytes with what the command-line tool writes for the same settings. FilesIn lists a
// folder in sorted order, so a test can demand its exact contents and notice a leftover file.
// RunFolder fills the dialog, starts the run and hands back the summary carried by the signal that
// ends it. Stored state is reset before each test and open windows are closed after it, so the
// tests do not depend on their order.
QStringList FilesIn(const std::string& folder)
{
    QStringList names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names << QString::fromStdString(entry.path().filename().string());
    // Directory order is unspecified, so the names are sorted. The sort is case-sensitive:
    // "Tessaro_..." comes before "cli.bmp", and the expected lists follow that.
    names.sort();
    return names;
}

// Fills the folder dialog and starts its run from the keyboard; waits for
// the run to end.
BatchSummary RunFolder(StudioWindow& window, const std::string& input, const std::string& output,
                       const std::function<void(FolderRunDialog&, const ItemReport&)>& onItem = {})
{
    window.ProcessFolder();
    FolderRunDialog* dialog = window.FolderDialog();
    dialog->SetFolders(QString::fromStdString(input), QString::fromStdString(output));
    // The spy exists before the run starts, so a run that ends at once is still seen.
    QSignalSpy finished(dialog, &FolderRunDialog::RunFinished);
    QMetaObject::Connection connection;
    // The callback is connected before the run starts, so that the first item reported reaches it
    // too. The dialog is also the connection's context, which ends the connection if the dialog is
    // destroyed.
    if (onItem)
        connection = QObject::connect(dialog, &FolderRunDialog::ItemFinished, dialog,
                                      [dialog, onItem](const ItemReport& report) { onItem(*dialog, report); });
    // Return in the folder's field starts the run.
    QTest::keyClick(dialog->findChild<QWidget*>(QStringLiteral("input")), Qt::Key_Return);
    if (!QTest::qWaitFor([&] { return !finished.isEmpty(); }, 120000)) {
        QTest::qFail("the folder run did not end", __FILE__, __LINE__);
        return {};
    }
    // onItem may refer to the caller's local variables, so it is cut off before this function
    // returns and the dialog lives on.
    QObject::disconnect(connection);
    return finished.constFirst().at(0).value<BatchSummary>();
}

}  // namespace

// Lets a QVariant hold the summary, which is how the spy stores signal arguments. It specialises a
// Qt template and so has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(BatchSummary)

class StudioRunTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the tests and makes the type known by name at run time, which a spy may
    // need to record the argument.
    void initTestCase() { qRegisterMetaType<BatchSummary>(); }
    // Saves a default state, so that settings, layout or folders kept by an earlier test do not
    // reach the next window.
    void init() { StoredState{}.Save(); }
    // Also runs after a test that a failed check ended early, when dialogs may still be open.
    void cleanup() { CloseWindowsLeftOpen(); }

    void saveProposesTheNameBesideTheInput()
    {
        TempDir dir;
        // The space in the name checks that it passes unchanged through the proposal, the save and
        // the tool's command line.
        const std::string input = dir / "page one.bmp";
        WriteFileBytes(input, EncodeBmp(HalftoneImage(333, 250, 4, 15, 2)));
        StudioWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(OpenAndWait(window, QString::fromStdString(input)));
        const FilterSettings settings{{140, 90, 7, 12}, true, true};
        ChooseClassic(window, settings);

        QString proposed, folder;
        // An empty path accepts the dialog's proposal, so the next two checks and the saved file
        // all rest on what the studio chose.
        QVERIFY(SaveWithKeys(window, QString(), &proposed, &folder));
        QCOMPARE(proposed, QStringLiteral("Tessaro_page one.bmp"));
        QCOMPARE(folder, QString::fromStdString(dir.path().string()));
        const std::string saved = dir / "Tessaro_page one.bmp";
        // Called for the file it leaves behind; the decoded image is not used. The file lies in
        // the same folder and so appears in the list below.
        CliOutput(input, settings, dir / "cli.bmp");
        QCOMPARE(ReadFileBytes(saved), ReadFileBytes(dir / "cli.bmp"));
        QCOMPARE(FilesIn(dir.path().string()), (QStringList{"Tessaro_page one.bmp", "cli.bmp", "page one.bmp"}));
    }

    // The classic filter takes 8-bit samples: a 16-bit scan is not saved
    // with it, and the user is told why; nothing is written.
    void saveRefusesTheClassicFilterOnSixteenBits()
    {
        TempDir dir;
        const ScanFile scan = MakeScanFile(dir.path().string(), "png rgb16", 64, 64);
        StudioWindow window;
        window.show();
        QVERIFY(OpenAndWait(window, QString::fromStdString(scan.path)));
        // Empty braces give the default settings: the refusal has to come from the sample depth,
        // not from unusual numbers.
        ChooseClassic(window, {});
        QString message;
        ModalDriver driver;
        // Queued before Ctrl+S because the message box is modal. The text is copied before accept,
        // while the box is certain to exist.
        driver.Then([&](QWidget* box) {
            message = qobject_cast<QMessageBox*>(box)->text();
            qobject_cast<QMessageBox*>(box)->accept();
        });
        QTest::keySequence(&window, QKeySequence::Save);
        QVERIFY(driver.Finished());
        QVERIFY2(message.contains(QStringLiteral("8-bit")), qPrintable(message));
        QCOMPARE(FilesIn(dir.path().string()), QStringList{"scan.png"});
    }

    void folderRun()
    {
        TempDir dir;
        const std::string in = dir / "in";
        const std::string out = dir / "out/new";  // made by the run
        std::filesystem::create_directory(in);
        // The widths 120, 121 and 122 give rows of 360, 363 and 366 bytes, which need 0, 1 and 2
        // bytes of BMP padding. The seeds differ too, so a mix-up between pictures would show.
        for (int k = 0; k < 3; ++k)
            WriteFileBytes(in + "/scan" + std::to_string(k) + ".bmp", EncodeBmp(HalftoneImage(120 + k, 90, 4, 15, k)));
        // MakeScanFile gives its PNG the fixed name scan.png, so it is made outside the input
        // folder and moved in under a name that continues the series.
        std::filesystem::rename(MakeScanFile(dir.path().string(), "png grey8", 80, 60).path, in + "/scan3.png");
        // Neither picture nor failure: the counts below, 4 written and 1 failed, leave no room for
        // this file.
        WriteFileBytes(in + "/notes.txt", {'h', 'i', '\n'});
        std::vector<std::uint8_t> broken = EncodeBmp(RandomImage(50, 50, 3));
        // The rows of a 50 x 50 picture take 7600 bytes (150 bytes padded to 152, times 50), so
        // 200 bytes break off long before the end.
        broken.resize(200);
        WriteFileBytes(in + "/broken.bmp", broken);

        StudioWindow window;
        window.show();
        const FilterSettings settings{{170, 80, 5, 8}, true, false};
        ChooseClassic(window, settings);
        const BatchSummary summary = RunFolder(window, in, out);
        QCOMPARE(summary.written, 4u);
        QCOMPARE(summary.failed, 1u);
        FolderRunDialog* dialog = window.FolderDialog();
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("counts"))->text(),
                 QStringLiteral("Done: 4 written, 1 failed"));
        auto* failures = dialog->findChild<QListWidget*>(QStringLiteral("failures"));
        QCOMPARE(failures->count(), 1);
        QVERIFY(failures->item(0)->text().startsWith(QStringLiteral("broken.bmp: ")));
        QCOMPARE(FilesIn(out),
                 (QStringList{"Tessaro_scan0.bmp", "Tessaro_scan1.bmp", "Tessaro_scan2.bmp", "Tessaro_scan3.png"}));
        for (const char* name : {"scan0.bmp", "scan1.bmp", "scan2.bmp", "scan3.png"}) {
            // The reference file takes the picture's own extension, so the tool writes the format
            // the folder run is expected to keep.
            const std::string cli = dir / ("cli" + std::filesystem::path(name).extension().string());
            QCOMPARE(ReadFileBytes(out + "/Tessaro_" + name),
                     CliBytes(in + "/" + name, ClassicSettings(settings), cli));
        }
        dialog->reject();
        QVERIFY(!dialog->isVisible());
    }

    // Cancel after the first picture: the pictures written are complete,
    // the others are not there, and nothing half-written is left.
    void folderRunCancelled()
    {
        TempDir dir;
        const std::string in = dir / "in";
        const std::string out = dir / "out";
        std::filesystem::create_directory(in);
        // The run takes a picture per core at once: three rounds of them
        // leave pictures to stop however many cores the machine has.
        const int Pictures = 3 * std::max(UsableCores(), 3);
        for (int k = 0; k < Pictures; ++k)
            WriteFileBytes(in + "/scan" + std::to_string(k) + ".bmp", EncodeBmp(RandomImage(1600, 1200, k)));

        StudioWindow window;
        window.show();
        const FilterSettings settings{{170, 80, 5, 8}, false, true};
        ChooseClassic(window, settings);
        bool cancelled = false;
        const BatchSummary summary = RunFolder(window, in, out, [&](FolderRunDialog& dialog, const ItemReport& report) {
            if (!cancelled && report.status == ItemStatus::Written) {
                cancelled = true;
                QTest::mouseClick(dialog.findChild<QWidget*>(QStringLiteral("cancel")), Qt::LeftButton);
                QVERIFY(dialog.isVisible());  // Cancel stops the run; the dialog stays
            }
        });
        QVERIFY(cancelled);
        QVERIFY(summary.written >= 1);
        QVERIFY2(summary.written < static_cast<std::size_t>(Pictures), "every picture was done before Cancel took effect");
        QVERIFY(summary.notStarted > 0);
        QVERIFY(window.FolderDialog()
                    ->findChild<QLabel*>(QStringLiteral("counts"))
                    ->text()
                    .startsWith(QStringLiteral("Stopped: ")));
        const QStringList written = FilesIn(out);
        QCOMPARE(static_cast<std::size_t>(written.size()), summary.written);
        for (const QString& name : written) {
            QVERIFY2(name.startsWith(QStringLiteral("Tessaro_scan")), qPrintable(name));
            CliOutput(in + "/" + name.mid(8).toStdString(), settings, dir / "cli.bmp");
            QCOMPARE(ReadFileBytes(out + "/" + name.toStdString()), ReadFileBytes(dir / "cli.bmp"));
        }
        window.FolderDialog()->reject();
    }
};

QTEST_MAIN(StudioRunTest)
#include "StudioRunTest.moc"
