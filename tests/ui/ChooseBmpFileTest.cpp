// Choosing the input and output BMP files: the proposed name and folder, the
// default extension, the extension rule, the overwrite question and
// cancelling.
#include <QAbstractButton>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QSettings>
#include <QTest>
#include <QUrl>

#include "tests/support/TempDir.h"
#include "tests/support/TestBmp.h"
#include "tests/ui/ModalDriver.h"
#include "ui/ChooseBmpFile.h"

namespace {

// The whole text of the refusal, which choice() compares exactly, dots included.
const QString OnlyBmp = QStringLiteral("Only BMP image format currently supported...");

// Qt's own file dialog gives its name field this object name. A native dialog has no such child
// widget, and the result is then null.
QLineEdit* FileNameEdit(QWidget* window)
{
    return window->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

// Puts name into the file dialog's name field, as pasting would, and
// presses Enter.
void TypeAndConfirm(QWidget* window, const QString& name)
{
    // A failed QVERIFY returns from this function only; the calling handler carries on.
    QLineEdit* edit = FileNameEdit(window);
    QVERIFY(edit);
    edit->setFocus();
    edit->selectAll();
    edit->insert(name);
    // The key press is handled before keyClick returns. A message box that the dialog opens in
    // answer therefore runs its own event loop inside this call, and its handler must be queued
    // beforehand.
    QTest::keyClick(edit, Qt::Key_Return);
}

// Makes the parent folders first, so names such as "v1.bmp/photo" work. The three bytes are no
// BMP, so the cases that succeed show that the choice goes by name and not by content.
void Touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    WriteFileBytes(QFile::encodeName(path).toStdString(), {1, 2, 3});
}

// The save dialog proposes its name in no particular folder here.
bool Choose(bool open, std::string& path, std::string& name)
{
    return open ? ChooseBmpToRead(nullptr, path, name) : ChooseBmpToWrite(nullptr, QString(), path, name);
}

}  // namespace

// The choosers block until their dialog closes, so each test queues its handlers on a ModalDriver
// first, then makes the call, and checks the results once it has returned. Qt Test runs a slot
// once for each row that the slot of the same name ending in _data adds.
class ChooseBmpFileTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this after each row, failed ones included, so a window left open by a failed
    // check does not disturb the next row.
    void cleanup() { CloseWindowsLeftOpen(); }

    // Only a lower-case ".bmp" is accepted, for opening and for saving. A name without an
    // extension is refused when opening but gets ".bmp" when saving; any other extension is
    // refused, not extended. The values of a row must follow the order and types of the columns.
    void choice_data()
    {
        QTest::addColumn<bool>("open");
        QTest::addColumn<QStringList>("existing");  // files made in the folder first
        QTest::addColumn<QString>("typed");         // relative to the folder
        QTest::addColumn<QString>("fileName");      // empty: refused with the warning

        QTest::newRow("open photo.bmp") << true << QStringList{"photo.bmp"} << "photo.bmp"
                                        << "photo.bmp";
        QTest::newRow("open PHOTO.BMP") << true << QStringList{"PHOTO.BMP"} << "PHOTO.BMP"
                                        << "";
        QTest::newRow("open photo.Bmp") << true << QStringList{"photo.Bmp"} << "photo.Bmp"
                                        << "";
        QTest::newRow("open without extension") << true << QStringList{"photo"} << "photo"
                                                << "";
        QTest::newRow("open, last dot counts") << true << QStringList{"scan.jpg.bmp"} << "scan.jpg.bmp"
                                               << "scan.jpg.bmp";
        QTest::newRow("open, folder dots do not count") << true << QStringList{"v1.bmp/photo"} << "v1.bmp/photo"
                                                        << "";
        QTest::newRow("open, a missing name is not checked") << true << QStringList{} << "absent.bmp"
                                                             << "absent.bmp";
        QTest::newRow("save result") << false << QStringList{} << "result"
                                     << "result.bmp";
        QTest::newRow("save result.bmp") << false << QStringList{} << "result.bmp"
                                         << "result.bmp";
        QTest::newRow("save result.jpg") << false << QStringList{} << "result.jpg"
                                         << "";
        QTest::newRow("save result.BMP") << false << QStringList{} << "result.BMP"
                                         << "";
        // The file "keep" is there only so that its folder exists. The dot in "out.v2" must not
        // pass for the start of an extension, so ".bmp" is still added.
        QTest::newRow("save into a dotted folder") << false << QStringList{"out.v2/keep"} << "out.v2/result"
                                                   << "result.bmp";
        QTest::newRow("save non-ASCII name") << false << QStringList{} << "café"
                                             << "café.bmp";
    }

    void choice()
    {
        QFETCH(bool, open);
        QFETCH(QStringList, existing);
        QFETCH(QString, typed);
        QFETCH(QString, fileName);

        TempDir dir;
        const QString folder = QString::fromStdString(dir.path().string());
        for (const QString& file : existing)
            Touch(folder + u'/' + file);

        // Both start with recognisable values, so that a refusal can be seen to leave them alone.
        std::string path = "before/path.bmp";
        std::string name = "input.bmp";
        QStringList warnings;
        ModalDriver driver;
        driver.Then([&](QWidget* window) {
            auto* dialog = qobject_cast<QFileDialog*>(window);
            QVERIFY(dialog);
            QCOMPARE(dialog->acceptMode(), open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
            QCOMPARE(dialog->nameFilters(), QStringList{"BMP Images (*.bmp)"});
            // Queued before Enter is pressed, because the warning opens and waits for its answer
            // while TypeAndConfirm is still running.
            if (fileName.isEmpty()) {
                driver.Then([&](QWidget* box) {
                    warnings << qobject_cast<QMessageBox*>(box)->text();
                    QCOMPARE(qobject_cast<QMessageBox*>(box)->icon(), QMessageBox::Warning);
                    QTest::keyClick(box, Qt::Key_Return);
                });
            }
            TypeAndConfirm(window, folder + u'/' + typed);
        });
        const bool result = Choose(open, path, name);

        QVERIFY(driver.Finished());
        // After the warning nobody closes the file dialog here: a refusal ends the whole call with
        // false and does not offer a second try.
        if (fileName.isEmpty()) {
            QCOMPARE(result, false);
            QCOMPARE(warnings, QStringList{OnlyBmp});
            QCOMPARE(path, std::string("before/path.bmp"));
            QCOMPARE(name, std::string("input.bmp"));
            return;
        }
        QCOMPARE(result, true);
        QVERIFY(warnings.isEmpty());
        // The folder comes from what was typed and the last part from the expected name:
        // "out.v2/result" must come back as "out.v2/result.bmp" under the test's folder.
        const QString expectedPath = QFileInfo(folder + u'/' + typed).path() + u'/' + fileName;
        QCOMPARE(QString::fromStdString(path), expectedPath);
        QCOMPARE(QString::fromStdString(name), fileName);
        // Bytes in the file system's encoding: UTF-8 here.
        QCOMPARE(QByteArray::fromStdString(name), fileName.toUtf8());
    }

    // The open dialog starts empty whatever name holds; the save dialog
    // proposes "Tessaro_" and the name.
    void initialName_data()
    {
        QTest::addColumn<bool>("open");
        QTest::addColumn<QString>("shown");
        QTest::newRow("open") << true << "";
        QTest::newRow("save") << false << "Tessaro_photo.bmp";
    }

    void initialName()
    {
        QFETCH(bool, open);
        QFETCH(QString, shown);
        std::string path;
        std::string name = "photo.bmp";
        ModalDriver driver;
        driver.Then([&](QWidget* window) {
            QCOMPARE(FileNameEdit(window)->text(), shown);
            // The dialog must be closed from here, or the call to Choose would never return.
            qobject_cast<QDialog*>(window)->reject();
        });
        QCOMPARE(Choose(open, path, name), false);
        QVERIFY(driver.Finished());
    }

    // Cancel gives 0 with no message and leaves path and name as they were.
    void cancelLeavesPathAndName_data()
    {
        QTest::addColumn<bool>("open");
        QTest::addColumn<bool>("escape");
        QTest::newRow("open, Cancel") << true << false;
        QTest::newRow("open, Escape") << true << true;
        QTest::newRow("save, Cancel") << false << false;
        QTest::newRow("save, Escape") << false << true;
    }

    void cancelLeavesPathAndName()
    {
        QFETCH(bool, open);
        QFETCH(bool, escape);
        std::string path = "/somewhere/in.bmp";
        std::string name = "in.bmp";
        ModalDriver driver;
        driver.Then([&](QWidget* window) {
            // A name is typed before cancelling, so the test would notice if it found its way into
            // path or name.
            FileNameEdit(window)->setText(QStringLiteral("typed.bmp"));
            // Escape goes to the name field, which has to pass it on to the dialog; the other rows
            // reject the dialog directly.
            if (escape)
                QTest::keyClick(FileNameEdit(window), Qt::Key_Escape);
            else
                qobject_cast<QDialog*>(window)->reject();
        });
        QCOMPARE(Choose(open, path, name), false);
        QVERIFY(driver.Finished());
        // One window in all: cancelling must not bring up the extension warning.
        QCOMPARE(driver.seen.size(), 1);
        QCOMPARE(path, std::string("/somewhere/in.bmp"));
        QCOMPARE(name, std::string("in.bmp"));
    }

    // The save dialog proposes its name in the folder given, whatever
    // folder the process is in or the file dialogs last showed.
    void saveProposedInFolder()
    {
        TempDir scans;
        TempDir elsewhere;
        const QString folder = QString::fromStdString(scans.path().string());
        // The current folder and the last folder visited, which Qt's file dialog keeps under this
        // settings key, both point elsewhere. Only the folder argument can then lead the dialog to
        // scans.
        QVERIFY(QDir::setCurrent(QString::fromStdString(elsewhere.path().string())));
        QSettings(QSettings::UserScope, QStringLiteral("QtProject"))
            .setValue(QStringLiteral("FileDialog/lastVisited"),
                      QUrl::fromLocalFile(QString::fromStdString(elsewhere.path().string())));

        std::string path;
        std::string name = "page.bmp";
        ModalDriver driver;
        QString shownFolder;
        driver.Then([&](QWidget* window) {
            auto* dialog = qobject_cast<QFileDialog*>(window);
            // Kept in a local for the comparison after the call, when the dialog has closed.
            shownFolder = dialog->directory().absolutePath();
            QCOMPARE(FileNameEdit(window)->text(), QStringLiteral("Tessaro_page.bmp"));
            QTest::keyClick(FileNameEdit(window), Qt::Key_Return);
        });
        QVERIFY(ChooseBmpToWrite(nullptr, folder, path, name));
        QVERIFY(driver.Finished());
        QCOMPARE(shownFolder, QDir(folder).absolutePath());
        QCOMPARE(QString::fromStdString(path), folder + QStringLiteral("/Tessaro_page.bmp"));
        QCOMPARE(name, std::string("Tessaro_page.bmp"));
        // Leaves the temporary folder before elsewhere goes out of scope, so that the process is
        // not still in it.
        QDir::setCurrent(QDir::tempPath());
    }

    // Saving over an existing file asks first; "No" goes back to the dialog.
    void overwriteQuestion_data()
    {
        QTest::addColumn<bool>("replace");
        QTest::newRow("Yes") << true;
        QTest::newRow("No, then cancel") << false;
    }

    // With Yes, the click closes the question and then the file dialog, and path gets the existing
    // file. With No, only the question closes, and the handler must reject the file dialog itself
    // to end the call.
    void overwriteQuestion()
    {
        QFETCH(bool, replace);
        TempDir dir;
        const QString existing = QString::fromStdString(dir / "result.bmp");
        Touch(existing);

        std::string path;
        std::string name = "in.bmp";
        ModalDriver driver;
        driver.Then([&](QWidget* window) {
            // Queued before the name is confirmed, since the question appears while TypeAndConfirm
            // is still running.
            driver.Then([&](QWidget* question) {
                auto* box = qobject_cast<QMessageBox*>(question);
                QVERIFY(box);
                // The name typed is "result", without an extension. That the question speaks of
                // "result.bmp" shows the extension is added before the dialog looks for an
                // existing file; otherwise the file would be replaced unasked.
                QVERIFY(box->text().contains(QStringLiteral("result.bmp")));
                box->button(replace ? QMessageBox::Yes : QMessageBox::No)->click();
            });
            TypeAndConfirm(window, QString::fromStdString(dir.path().string()) + "/result");
            if (replace)
                return;
            // By now the question has been answered with No, and the file dialog must still be
            // open for another name.
            QVERIFY(window->isVisible());
            qobject_cast<QDialog*>(window)->reject();
        });
        QCOMPARE(ChooseBmpToWrite(nullptr, QString(), path, name), replace);
        QVERIFY(driver.Finished());
        // After No and cancel, path is still empty, as it started, and name keeps its old value.
        QCOMPARE(QString::fromStdString(path), replace ? existing : QString());
        QCOMPARE(name, std::string(replace ? "result.bmp" : "in.bmp"));
    }
};

// Supplies main with an application object, which widgets need. The class is declared in a source
// file, so its moc output has to be included after it.
QTEST_MAIN(ChooseBmpFileTest)
#include "ChooseBmpFileTest.moc"
