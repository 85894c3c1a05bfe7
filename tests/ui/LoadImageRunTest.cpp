// "Load Image" from the main dialog, with its file dialogs driven as a user
// would: the output equals tessaro-cli's for the same flags and parameters,
// the progress bar moves under the wait cursor, and warnings come in the
// tool's message box.
#include <QAbstractButton>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QTest>

#include "filter/FilterParams.h"
#include "res/Resource.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestBmp.h"
#include "tests/ui/ModalDriver.h"
#include "ui/ParametersEdit.h"
#include "ui/TessaroDlg.h"

namespace {

bool WaitCursorShown()
{
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor && cursor->shape() == Qt::WaitCursor;
}

// Answers the next file dialog by entering path.
std::function<void(QWidget*)> ChooseInFileDialog(const QString& path, QString* proposed = nullptr)
{
    return [path, proposed](QWidget* window) {
        QVERIFY(qobject_cast<QFileDialog*>(window));
        auto* edit = window->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (proposed)
            *proposed = edit->text();
        edit->selectAll();
        edit->insert(path);
        QTest::keyClick(edit, Qt::Key_Return);
    };
}

QByteArray RunCli(const QStringList& arguments)
{
    QProcess cli;
    cli.start(QStringLiteral(TESSARO_CLI), arguments);
    if (!cli.waitForFinished(120000) || cli.exitStatus() != QProcess::NormalExit || cli.exitCode() != 0) {
        QTest::qFail(qPrintable("tessaro-cli failed: " + cli.readAllStandardError()), __FILE__, __LINE__);
        return {};
    }
    return cli.readAllStandardOutput();
}

QByteArray FileBytes(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Halftone-like: a regular screen of light dots on a mid tone, with noise,
// the kind of picture the filter smooths.
TestImage ScreenedImage(std::int32_t width, std::int32_t height)
{
    TestImage image = RandomImage(width, height, 7);
    for (std::int64_t y = 0; y < height; ++y) {
        for (std::int64_t x = 0; x < width; ++x) {
            const int base = (x % 4 < 2 && y % 4 < 2) ? 215 : 165;
            for (int c = 0; c < 3; ++c)
                image.at(y, x, c) = static_cast<std::uint8_t>(base + image.at(y, x, c) % 9);
        }
    }
    return image;
}

}  // namespace

class LoadImageRunTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup()
    {
        const QStringList left = VisibleTopLevels();
        CloseAllTopLevels();
        QVERIFY2(left.isEmpty(), qPrintable(left.join(u'\n')));
    }

    void sameOutputAsCommandLine_data()
    {
        QTest::addColumn<bool>("dpi300");
        QTest::addColumn<bool>("turbo");
        QTest::addColumn<QStringList>("parameters");  // typed into "Advanced"; empty: not opened
        QTest::newRow("defaults") << false << false << QStringList{};
        QTest::newRow("300 dpi, parameters") << true << false << QStringList{"150", "60", "4", "10"};
        QTest::newRow("Turbo, parameters") << false << true << QStringList{"200", "-90", "2", "20"};
        QTest::newRow("both, parameters") << true << true << QStringList{"120", "100", "9", "3"};
    }

    void sameOutputAsCommandLine()
    {
        QFETCH(bool, dpi300);
        QFETCH(bool, turbo);
        QFETCH(QStringList, parameters);

        TempDir dir;
        const std::string input = dir / "scan.bmp";
        WriteFileBytes(input, EncodeBmp(ScreenedImage(37, 150)));
        const std::string output = dir / "from-dialog.bmp";

        CTessaroDlg dialog;
        QString proposed;
        ModalDriver driver;
        driver.Then([&](QWidget*) {
            if (!parameters.isEmpty()) {
                driver.Then([&](QWidget* window) {
                    auto* edit = qobject_cast<CParametersEdit*>(window);
                    const int ids[] = {IDC_LUMA_CENTER, IDC_LUMA_EXTENT, IDC_VARIANCE_THRESHOLD, IDC_VARIANCE_EXTENT};
                    for (int i = 0; i < 4; ++i)
                        edit->ControlAs<QLineEdit>(ids[i])->setText(parameters[i]);
                    QTest::mouseClick(edit->Control(IDOK), Qt::LeftButton);
                });
                QTest::mouseClick(dialog.Control(IDC_ADVANCED), Qt::LeftButton);
            }
            if (dpi300)
                QTest::mouseClick(dialog.Control(IDC_DPI300), Qt::LeftButton);
            if (turbo)
                QTest::mouseClick(dialog.Control(IDC_TURBO), Qt::LeftButton);

            driver.Then(ChooseInFileDialog(QString::fromStdString(input)));
            driver.Then(ChooseInFileDialog(QString::fromStdString(output), &proposed));
            QTest::mouseClick(dialog.Control(IDOK), Qt::LeftButton);

            // The dialog stays for the next job, the bar back at 0.
            QVERIFY(dialog.isVisible());
            QCOMPARE(dialog.ControlAs<QProgressBar>(IDC_PROGRESS)->value(), 0);
            QVERIFY(!QGuiApplication::overrideCursor());
            QTest::keyClick(dialog.focusWidget(), Qt::Key_Escape);
        });
        QCOMPARE(dialog.DoModal(), IDCANCEL);
        QVERIFY(driver.Finished());
        QCOMPARE(proposed, QStringLiteral("Tessaro_scan.bmp"));

        QStringList arguments{"--quiet", "-o", QString::fromStdString(dir / "from-cli.bmp")};
        if (dpi300)
            arguments << "--dpi300";
        if (turbo)
            arguments << "--turbo";
        if (!parameters.isEmpty()) {
            arguments << "--luma-center" << parameters[0] << "--luma-extent" << parameters[1] << "--variance-threshold"
                      << parameters[2] << "--variance-extent" << parameters[3];
        }
        RunCli(arguments << QString::fromStdString(input));
        RunCli({"--quiet", "-o", QString::fromStdString(dir / "plain-cli.bmp"), QString::fromStdString(input)});

        const QByteArray fromDialog = FileBytes(output);
        QVERIFY(!fromDialog.isEmpty());
        QCOMPARE(fromDialog, FileBytes(dir / "from-cli.bmp"));
        QVERIFY(fromDialog != FileBytes(input));
        // Flags and parameters made a difference, so they reached the job.
        QCOMPARE(fromDialog == FileBytes(dir / "plain-cli.bmp"), !dpi300 && !turbo && parameters.isEmpty());
    }

    // Every position is painted while the job runs, under the wait cursor,
    // on a bar whose range is the full H - 64: 40,000 rows would wrap in 16
    // bits.
    void progressMovesDuringJob()
    {
        TempDir dir;
        const std::string input = dir / "tall.bmp";
        WriteFileBytes(input, EncodeBmp(RandomImage(1, 40000, 3)));

        struct Paint {
            int value;
            int maximum;
            bool waiting;
        };
        QList<Paint> paints;
        CTessaroDlg dialog;
        QProgressBar* bar = dialog.ControlAs<QProgressBar>(IDC_PROGRESS);
        class PaintRecorder : public QObject {
        public:
            PaintRecorder(QProgressBar* bar, QList<Paint>& paints) : bar_(bar), paints_(paints) {}
            bool eventFilter(QObject*, QEvent* event) override
            {
                if (event->type() == QEvent::Paint)
                    paints_.append({bar_->value(), bar_->maximum(), WaitCursorShown()});
                return false;
            }

        private:
            QProgressBar* bar_;
            QList<Paint>& paints_;
        } recorder(bar, paints);

        ModalDriver driver;
        driver.Then([&](QWidget*) {
            bar->installEventFilter(&recorder);
            driver.Then(ChooseInFileDialog(QString::fromStdString(input)));
            driver.Then(ChooseInFileDialog(QString::fromStdString(dir / "out.bmp")));
            QTest::mouseClick(dialog.Control(IDOK), Qt::LeftButton);
            bar->removeEventFilter(&recorder);
            dialog.OnCancel();
        });
        dialog.DoModal();
        QVERIFY(driver.Finished());

        QList<int> positions;
        for (const Paint& paint : paints) {
            if (!paint.waiting)
                continue;
            QCOMPARE(paint.maximum, 39936);
            if (positions.isEmpty() || positions.last() != paint.value)
                positions << paint.value;
        }
        QList<int> expected;
        for (int r = 0; r < 40000; r += 64)
            expected << r;
        QCOMPARE(positions, expected);
        QCOMPARE(bar->value(), 0);
        QVERIFY(!WaitCursorShown());
    }

    // A warning of the job comes in the tool's box while the wait cursor is
    // on; afterwards the cursor is back and the output is never asked for.
    void jobWarningInMessageBox()
    {
        const QString input = QStringLiteral(TESSARO_TEST_DATA "/bmpsuite/g/pal8.bmp");
        CTessaroDlg dialog;
        QString text;
        bool waitingDuringWarning = false;
        ModalDriver driver;
        driver.Then([&](QWidget*) {
            driver.Then(ChooseInFileDialog(input));
            driver.Then([&](QWidget* window) {
                auto* box = qobject_cast<QMessageBox*>(window);
                QVERIFY(box);
                text = box->text();
                waitingDuringWarning = WaitCursorShown();
                QCOMPARE(box->icon(), QMessageBox::Warning);
                QCOMPARE(box->windowTitle(), QStringLiteral("ui_load_image_tests"));
                QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
            });
            QTest::mouseClick(dialog.Control(IDOK), Qt::LeftButton);
            QVERIFY(!QGuiApplication::overrideCursor());
            dialog.OnCancel();
        });
        dialog.DoModal();
        QVERIFY(driver.Finished());
        QCOMPARE(text, QStringLiteral("You need a 24 bits/pixel image !"));
        QVERIFY(waitingDuringWarning);
        QCOMPARE(driver.seen.size(), 3);  // the dialog, the input choice, the warning
    }

    // Cancelling the input choice shows nothing and never sets the cursor.
    void cancelledInputShowsNothing()
    {
        CTessaroDlg dialog;
        bool waiting = true;
        ModalDriver driver;
        driver.Then([&](QWidget*) {
            driver.Then([&](QWidget* window) {
                waiting = WaitCursorShown();
                qobject_cast<QDialog*>(window)->reject();
            });
            QTest::mouseClick(dialog.Control(IDOK), Qt::LeftButton);
            QVERIFY(!QGuiApplication::overrideCursor());
            dialog.OnCancel();
        });
        dialog.DoModal();
        QVERIFY(driver.Finished());
        QVERIFY(!waiting);
        QCOMPARE(driver.seen.size(), 2);
    }
};

QTEST_MAIN(LoadImageRunTest)
#include "LoadImageRunTest.moc"
