// "Load Image" from the main dialog, with its file dialogs driven as a user
// would: the output equals tessaro-cli's for the same flags and parameters,
// the progress bar moves under the wait cursor, the dialog stays drawn and
// drops the input given to it during the job, and warnings come in the
// tool's message box.
#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QTest>
#include <functional>
#include <memory>

#include "filter/FilterParams.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestBmp.h"
#include "tests/ui/ModalDriver.h"
#include "ui/MainDialog.h"
#include "ui/ParametersDialog.h"

namespace {

bool WaitCursorShown()
{
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor && cursor->shape() == Qt::WaitCursor;
}

QWidget* Child(QWidget* window, const char* name)
{
    QWidget* child = window->findChild<QWidget*>(QLatin1String(name));
    if (!child)
        QTest::qFail(name, __FILE__, __LINE__);
    return child;
}

// Answers the next file dialog by entering path; an empty path takes the
// proposal. proposed gets the proposed name, folder the folder shown.
std::function<void(QWidget*)> ChooseInFileDialog(const QString& path, QString* proposed = nullptr,
                                                 QString* folder = nullptr)
{
    return [path, proposed, folder](QWidget* window) {
        auto* dialog = qobject_cast<QFileDialog*>(window);
        QVERIFY(dialog);
        auto* edit = window->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (proposed)
            *proposed = edit->text();
        if (folder)
            *folder = dialog->directory().absolutePath();
        if (!path.isEmpty()) {
            edit->selectAll();
            edit->insert(path);
        }
        QTest::keyClick(edit, Qt::Key_Return);
    };
}

// Records the paints of a widget: when they came and what the job showed.
class PaintRecorder : public QObject {
public:
    struct Paint {
        int value;    // the bar's
        int maximum;  // the bar's
        bool waiting;
    };

    PaintRecorder(QWidget* widget, QProgressBar* bar, std::function<void()> onPaint = {})
        : widget_(widget), bar_(bar), onPaint_(std::move(onPaint))
    {
        widget->installEventFilter(this);
    }
    ~PaintRecorder() override { widget_->removeEventFilter(this); }

    QList<Paint> paints;

    // Paints made while the job walked its strips.
    QList<Paint> DuringJob() const
    {
        QList<Paint> during;
        for (const Paint& paint : paints) {
            if (paint.waiting && paint.maximum > 100)
                during << paint;
        }
        return during;
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            paints.append({bar_->value(), bar_->maximum(), WaitCursorShown()});
            if (onPaint_ && paints.last().waiting)
                onPaint_();
        }
        return false;
    }

private:
    QWidget* widget_;
    QProgressBar* bar_;
    std::function<void()> onPaint_;
};

// A picture of width 1 and many rows: many strips, quickly.
std::string TallInput(const TempDir& dir, std::int32_t rows)
{
    const std::string input = dir / "tall.bmp";
    WriteFileBytes(input, EncodeBmp(RandomImage(1, rows, 3)));
    return input;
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

// Runs the dialog for one "Load Image" of input into output, answering the
// file dialogs. before runs in the dialog's run ahead of the click, after
// once the job is done; then the dialog is closed.
void RunOneJob(MainDialog& dialog, const std::string& input, const std::string& output,
               const std::function<void()>& before = {}, const std::function<void()>& after = {})
{
    ModalDriver driver;
    driver.Then([&](QWidget*) {
        if (before)
            before();
        driver.Then(ChooseInFileDialog(QString::fromStdString(input)));
        driver.Then(ChooseInFileDialog(QString::fromStdString(output)));
        QTest::mouseClick(Child(&dialog, "loadImage"), Qt::LeftButton);
        if (after)
            after();
        dialog.reject();
    });
    QCOMPARE(dialog.Run(), int(QDialog::Rejected));
    QVERIFY(driver.Finished());
}

}  // namespace

class LoadImageRunTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { CloseWindowsLeftOpen(); }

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

        MainDialog dialog;
        QString proposed;
        ModalDriver driver;
        driver.Then([&](QWidget*) {
            if (!parameters.isEmpty()) {
                driver.Then([&](QWidget* window) {
                    QVERIFY(qobject_cast<ParametersDialog*>(window));
                    const char* names[] = {"lumaCenter", "lumaExtent", "varianceThreshold", "varianceExtent"};
                    for (int i = 0; i < 4; ++i)
                        window->findChild<QLineEdit*>(names[i])->setText(parameters[i]);
                    QTest::mouseClick(Child(window, "apply"), Qt::LeftButton);
                });
                QTest::mouseClick(Child(&dialog, "advanced"), Qt::LeftButton);
            }
            if (dpi300)
                QTest::mouseClick(Child(&dialog, "dpi300"), Qt::LeftButton);
            if (turbo)
                QTest::mouseClick(Child(&dialog, "turbo"), Qt::LeftButton);

            driver.Then(ChooseInFileDialog(QString::fromStdString(input)));
            driver.Then(ChooseInFileDialog(QString::fromStdString(output), &proposed));
            QTest::mouseClick(Child(&dialog, "loadImage"), Qt::LeftButton);

            // The dialog stays for the next job, the bar back at 0.
            QVERIFY(dialog.isVisible());
            QCOMPARE(dialog.findChild<QProgressBar*>("progress")->value(), 0);
            QVERIFY(!QGuiApplication::overrideCursor());
            QTest::keyClick(dialog.focusWidget(), Qt::Key_Escape);
        });
        QCOMPARE(dialog.Run(), int(QDialog::Rejected));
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

    // The bar moves while the job runs, under the wait cursor, on a range
    // of the full H - 64: 40,000 rows would wrap in 16 bits. It shows strip
    // starts, in order, up to the full bar, and goes back to 0.
    void progressMovesDuringJob()
    {
        TempDir dir;
        const std::string input = TallInput(dir, 40000);
        MainDialog dialog;
        auto* bar = dialog.findChild<QProgressBar*>("progress");
        std::unique_ptr<PaintRecorder> recorder;
        RunOneJob(dialog, input, dir / "out.bmp", [&] { recorder = std::make_unique<PaintRecorder>(bar, bar); });

        QList<int> positions;
        for (const PaintRecorder::Paint& paint : recorder->DuringJob()) {
            QCOMPARE(paint.maximum, 39936);
            if (positions.isEmpty() || positions.last() != paint.value)
                positions << paint.value;
        }
        QVERIFY2(positions.size() > 10, qPrintable(QString::number(positions.size())));
        QCOMPARE(positions.first(), 0);
        QCOMPARE(positions.last(), 39936);
        for (qsizetype i = 1; i < positions.size(); ++i) {
            QVERIFY(positions[i] > positions[i - 1]);
            QVERIFY(positions[i] % 64 == 0 || positions[i] == 39936);
        }
        QCOMPARE(bar->value(), 0);
        QVERIFY(!WaitCursorShown());
    }

    // A job of many strips draws the bar once for each pixel it fills, not
    // once a strip.
    void progressDrawnOnlyWhenItChanges()
    {
        TempDir dir;
        const std::string input = TallInput(dir, 64 * 20000);
        MainDialog dialog;
        auto* bar = dialog.findChild<QProgressBar*>("progress");
        int changes = 0;
        connect(bar, &QProgressBar::valueChanged, bar, [&] { changes += WaitCursorShown(); });
        std::unique_ptr<PaintRecorder> barPaints;
        std::unique_ptr<PaintRecorder> dialogPaints;
        RunOneJob(dialog, input, dir / "out.bmp", [&] {
            barPaints = std::make_unique<PaintRecorder>(bar, bar);
            dialogPaints = std::make_unique<PaintRecorder>(Child(&dialog, "quit"), bar);
        });

        const int pixels = qRound(bar->width() * bar->devicePixelRatioF());
        QVERIFY2(changes <= pixels + 2, qPrintable(QStringLiteral("%1 changes, %2 pixels").arg(changes).arg(pixels)));
        // The bar is painted for its changes and when the whole dialog is.
        const qsizetype barPaintCount = barPaints->DuringJob().size();
        const qsizetype dialogPaintCount = dialogPaints->DuringJob().size();
        QVERIFY2(barPaintCount <= 2 * changes + dialogPaintCount + 2,
                 qPrintable(QStringLiteral("%1 bar paints, %2 changes, %3 dialog paints")
                                .arg(barPaintCount)
                                .arg(changes)
                                .arg(dialogPaintCount)));
    }

    // The file dialogs leave the main dialog drawn anew while the job runs;
    // a click or key given meanwhile is dropped, not carried out once the
    // job has ended: Quit does not end the dialog, "300 dpi" stays off.
    void dialogDrawnAndInputDroppedDuringJob()
    {
        TempDir dir;
        const std::string input = TallInput(dir, 64 * 2000);
        MainDialog dialog;
        auto* bar = dialog.findChild<QProgressBar*>("progress");
        QWidget* quit = Child(&dialog, "quit");
        QWidget* dpi300 = Child(&dialog, "dpi300");
        bool inputGiven = false;
        const auto giveInput = [&] {
            if (inputGiven || bar->value() == 0)
                return;
            inputGiven = true;
            // Queued as the window system queues input for a busy thread.
            for (QWidget* target : {quit, dpi300}) {
                const QPointF at = QRect(QPoint(), target->size()).center();
                for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
                    QCoreApplication::postEvent(
                        target, new QMouseEvent(type, at, target->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {}));
            }
            for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
                QCoreApplication::postEvent(quit, new QKeyEvent(type, Qt::Key_Escape, {}));
        };
        std::unique_ptr<PaintRecorder> barPaints;
        std::unique_ptr<PaintRecorder> buttonPaints;
        bool endedByInput = false;
        RunOneJob(
            dialog, input, dir / "out.bmp",
            [&] {
                barPaints = std::make_unique<PaintRecorder>(bar, bar, giveInput);
                buttonPaints = std::make_unique<PaintRecorder>(Child(&dialog, "loadImage"), bar);
            },
            [&] {
                QCoreApplication::processEvents();
                endedByInput = !dialog.isVisible();
            });
        QVERIFY(inputGiven);
        QVERIFY(!endedByInput);
        QVERIFY(!dialog.Settings().dpi300);
        QVERIFY(!dialog.findChild<QCheckBox*>("dpi300")->isChecked());
        QVERIFY2(!buttonPaints->DuringJob().isEmpty(), "Load Image was not painted during the job");
    }

    // Typed into "Advanced" and abandoned with Escape, a value is dropped:
    // the job runs with the parameters held before, here the defaults.
    void abandonedParametersAreNotUsed()
    {
        TempDir dir;
        const std::string input = dir / "scan.bmp";
        WriteFileBytes(input, EncodeBmp(ScreenedImage(37, 150)));
        const std::string output = dir / "from-dialog.bmp";

        MainDialog dialog;
        ModalDriver driver;
        driver.Then([&](QWidget*) {
            driver.Then([&](QWidget* window) {
                window->findChild<QLineEdit*>("lumaCenter")->setText("120");
                QTest::keyClick(window->findChild<QLineEdit*>("lumaCenter"), Qt::Key_Escape);
            });
            QTest::mouseClick(Child(&dialog, "advanced"), Qt::LeftButton);
            driver.Then(ChooseInFileDialog(QString::fromStdString(input)));
            driver.Then(ChooseInFileDialog(QString::fromStdString(output)));
            QTest::mouseClick(Child(&dialog, "loadImage"), Qt::LeftButton);
            dialog.reject();
        });
        dialog.Run();
        QVERIFY(driver.Finished());
        RunCli({"--quiet", "-o", QString::fromStdString(dir / "defaults.bmp"), QString::fromStdString(input)});
        RunCli({"--quiet", "-o", QString::fromStdString(dir / "luma120.bmp"), "--luma-center", "120",
                QString::fromStdString(input)});
        QCOMPARE(FileBytes(output), FileBytes(dir / "defaults.bmp"));
        QVERIFY(FileBytes(output) != FileBytes(dir / "luma120.bmp"));
    }

    // The output is proposed in the input's folder, not in the process's
    // folder nor the last one a file dialog showed.
    void outputProposedBesideInput()
    {
        TempDir scans;
        TempDir elsewhere;
        const std::string input = scans / "page.bmp";
        WriteFileBytes(input, EncodeBmp(ScreenedImage(8, 8)));
        QVERIFY(QDir::setCurrent(QString::fromStdString(elsewhere.path().string())));

        MainDialog dialog;
        QString proposed;
        QString folder;
        ModalDriver driver;
        driver.Then([&](QWidget*) {
            driver.Then(ChooseInFileDialog(QString::fromStdString(input)));
            driver.Then(ChooseInFileDialog(QString(), &proposed, &folder));
            QTest::mouseClick(Child(&dialog, "loadImage"), Qt::LeftButton);
            dialog.reject();
        });
        dialog.Run();
        QVERIFY(driver.Finished());
        QDir::setCurrent(QDir::tempPath());
        QCOMPARE(proposed, QStringLiteral("Tessaro_page.bmp"));
        QCOMPARE(folder, QString::fromStdString(scans.path().string()));
        QVERIFY(QFile::exists(QString::fromStdString(scans / "Tessaro_page.bmp")));
    }

    // A warning of the job comes in the tool's box while the wait cursor is
    // on; afterwards the cursor is back and the output is never asked for.
    void jobWarningInMessageBox()
    {
        const QString input = QStringLiteral(TESSARO_TEST_DATA "/bmpsuite/g/pal8.bmp");
        MainDialog dialog;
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
            QTest::mouseClick(Child(&dialog, "loadImage"), Qt::LeftButton);
            QVERIFY(!QGuiApplication::overrideCursor());
            dialog.reject();
        });
        dialog.Run();
        QVERIFY(driver.Finished());
        QCOMPARE(text, QStringLiteral("You need a 24 bits/pixel image !"));
        QVERIFY(waitingDuringWarning);
        QCOMPARE(driver.seen.size(), 3);  // the dialog, the input choice, the warning
    }

    // Cancelling the input choice shows nothing and never sets the cursor.
    void cancelledInputShowsNothing()
    {
        MainDialog dialog;
        bool waiting = true;
        ModalDriver driver;
        driver.Then([&](QWidget*) {
            driver.Then([&](QWidget* window) {
                waiting = WaitCursorShown();
                qobject_cast<QDialog*>(window)->reject();
            });
            QTest::mouseClick(Child(&dialog, "loadImage"), Qt::LeftButton);
            QVERIFY(!QGuiApplication::overrideCursor());
            dialog.reject();
        });
        dialog.Run();
        QVERIFY(driver.Finished());
        QVERIFY(!waiting);
        QCOMPARE(driver.seen.size(), 2);
    }
};

QTEST_MAIN(LoadImageRunTest)
#include "LoadImageRunTest.moc"
