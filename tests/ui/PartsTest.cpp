// The pieces under the dialogs: the job's progress bar, the warning box, the
// wait cursor, and dialogs that fit their texts and titles at any font size.
#include <QAbstractButton>
#include <QApplication>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QTest>
#include <climits>
#include <functional>
#include <memory>

#include "tests/ui/ModalDriver.h"
#include "ui/AboutDialog.h"
#include "ui/JobProgress.h"
#include "ui/MainDialog.h"
#include "ui/ParametersDialog.h"
#include "ui/WarningBox.h"
#include "ui/WindowTitle.h"

namespace {

// The caller owns the dialog. A name other than "main" and "parameters" gives the About dialog, so
// a misspelt name in a data row would run the About box again instead of failing.
std::unique_ptr<QDialog> NewDialog(const QString& which)
{
    if (which == "main")
        return std::make_unique<MainDialog>();
    if (which == "parameters")
        return std::make_unique<ParametersDialog>(DefaultFilterParams);
    return std::make_unique<AboutDialog>();
}

// Names a widget in a failure message. The text is read through the property system, so a widget
// without a "text" property still works and shows an empty one.
QString Describe(const QWidget* widget)
{
    // The two strings fill %1 and %2 in one call; the numbers then take the lowest markers left,
    // %3 and %4.
    return QStringLiteral("%1 \"%2\" %3x%4")
        .arg(widget->objectName(), widget->property("text").toString())
        .arg(widget->width())
        .arg(widget->height());
}

}  // namespace

// Checks small widgets and whole dialogs by driving them and reading back what Qt then reports. Qt
// Test runs the private slots as tests, and a slot whose name ends in _data supplies the rows for
// the slot it is named after. The modal test queues its checks in a ModalDriver before the
// blocking call and asks afterwards whether they ran. Tests share the application's font and its
// stack of override cursors, so cleanup() puts both back after each row.
class PartsTest : public QObject {
    Q_OBJECT

private slots:
    // Runs after each row, also after a failed one, where the test returned early and its own
    // closing lines were skipped.
    void cleanup()
    {
        // dialogsFitTheirTexts() changes the font of the whole application; the next row would
        // otherwise start from that one.
        QApplication::setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
        // Override cursors form a stack, so one restore is not enough when a test stopped between
        // its Begin and End calls.
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
        CloseWindowsLeftOpen();
    }

    // The bar shows the position within the full range, positions outside
    // it at its ends, and an empty bar for a range without length.
    void progress_data()
    {
        // The first three columns are the input, the last three what the bar must then report. The
        // rows write the input with LL because Qt Test checks each value's type against its
        // column, and a plain 0 is an int.
        QTest::addColumn<qint64>("lower");
        QTest::addColumn<qint64>("upper");
        QTest::addColumn<qint64>("position");
        QTest::addColumn<int>("minimum");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("value");
        QTest::newRow("inside") << 0LL << 136LL << 64LL << 0 << 136 << 64;
        // 136 is 200 rows less a strip of 64, and 192 is where the last strip of those 200 rows
        // starts, so a job does ask for positions past the end.
        QTest::newRow("past the end") << 0LL << 136LL << 192LL << 0 << 136 << 136;
        QTest::newRow("before the start") << 0LL << 136LL << -5LL << 0 << 136 << 0;
        QTest::newRow("40000 rows, no 16-bit wrap") << 0LL << 39936LL << 39936LL << 0 << 39936 << 39936;
        // The limits are clipped to int, not scaled: 2^39 is half of the range, yet the bar must
        // stand at INT_MAX.
        QTest::newRow("beyond int") << 0LL << (1LL << 40) << (1LL << 39) << 0 << INT_MAX << INT_MAX;
        // 1 row less 64 gives the upper end -63. The bar must get 0 to 1 and not 0 to 0, which Qt
        // shows as a moving busy bar.
        QTest::newRow("reversed: one row") << 0LL << -63LL << 0LL << 0 << 1 << 0;
        QTest::newRow("empty: 64 rows") << 0LL << 0LL << 0LL << 0 << 1 << 0;
    }

    void progress()
    {
        QFETCH(qint64, lower);
        QFETCH(qint64, upper);
        QFETCH(qint64, position);
        QFETCH(int, minimum);
        QFETCH(int, maximum);
        QFETCH(int, value);
        QProgressBar bar;
        // The bar is not shown here, so it gets its width by hand; JobProgress weighs positions
        // against the bar's pixels.
        bar.resize(200, 20);
        JobProgress progress(&bar);
        progress.SetRange(lower, upper);
        progress.SetPosition(position);
        QCOMPARE(bar.minimum(), minimum);
        QCOMPARE(bar.maximum(), maximum);
        QCOMPARE(bar.value(), value);
    }

    // The position is kept across a new range, brought into it.
    void progressRangeKeepsPosition()
    {
        QProgressBar bar;
        bar.resize(200, 20);
        JobProgress progress(&bar);
        progress.SetRange(0, 100);
        progress.SetPosition(80);
        progress.SetRange(0, 50);
        QCOMPARE(bar.value(), 50);
        // What is kept is the clipped 50, not the 80 asked for at first, so a wider range does not
        // bring 80 back.
        progress.SetRange(0, 500);
        QCOMPARE(bar.value(), 50);
    }

    // The bar takes a position only when it fills another number of the
    // bar's pixels, and always takes the ends of the range: a job of many
    // strips does not draw the bar once a strip.
    void progressChangesOnlyWhenItsPixelsDo_data()
    {
        QTest::addColumn<int>("barWidth");
        QTest::addColumn<qint64>("rows");
        // 156,250 strips, but at most 302 changes allowed: here the pixels set the limit. In the
        // next row the 16 strips do.
        QTest::newRow("10^7 rows on 300 pixels") << 300 << 10'000'000LL;
        QTest::newRow("1,000 rows on 300 pixels") << 300 << 1'000LL;
        QTest::newRow("10^5 rows on 7 pixels") << 7 << 100'000LL;
    }

    void progressChangesOnlyWhenItsPixelsDo()
    {
        QFETCH(int, barWidth);
        QFETCH(qint64, rows);
        QProgressBar bar;
        bar.setTextVisible(false);
        bar.resize(barWidth, 20);
        JobProgress progress(&bar);
        QList<int> values;
        // Connected after JobProgress is built and before the range is set, so changes made by
        // SetRange() count too, but none made by the constructor.
        connect(&bar, &QProgressBar::valueChanged, &bar, [&](int value) { values << value; });

        // For 1,000 rows the range ends at 936 while the loop goes on to 960, so the last position
        // is clipped.
        const qint64 upper = rows - 64;
        progress.SetRange(0, upper);
        for (qint64 r = 0; r < rows; r += 64)
            progress.SetPosition(r);
        // Both values are taken before the position goes back to 0, as that change is appended to
        // the list too.
        const qint64 last = values.isEmpty() ? 0 : values.last();
        const qsizetype changes = values.size();
        progress.SetPosition(0);

        // The number of strips, rounded up: 1,000 rows give 1063 / 64 = 16, for the positions 0 to
        // 960. The other limit comes from the barWidth + 1 possible fills, 0 included, and one
        // more change for an end that is always taken.
        const qint64 positions = (rows + 63) / 64;
        QVERIFY2(changes <= qMin<qint64>(positions, barWidth + 2), qPrintable(QString::number(changes)));
        // Each value fills more pixels than the one before, the last is the
        // full bar, and the bar goes back to 0.
        for (qsizetype i = 1; i + 1 < changes; ++i)
            QVERIFY(qint64(values[i]) * barWidth / upper > qint64(values[i - 1]) * barWidth / upper);
        // 1,000 rows: the last position is 999 / 64 * 64 = 960, and the smaller of 936 and 960 is
        // 936.
        QCOMPARE(last, qMin<qint64>(upper, (rows - 1) / 64 * 64));
        QCOMPARE(bar.value(), 0);
    }

    void warningBox()
    {
        ModalDriver driver;
        // Queued before ShowWarningBox(), which does not return while the box is open. A failed
        // check returns from this lambda only, not from the test.
        driver.Then([](QWidget* window) {
            auto* box = qobject_cast<QMessageBox*>(window);
            QVERIFY(box);
            QCOMPARE(box->text(), QStringLiteral("Unable to read /tmp/<b>x.bmp... -1: 0 0 0"));
            // With Qt's automatic format the <b> in the path could be taken for markup and vanish
            // from the message.
            QCOMPARE(box->textFormat(), Qt::PlainText);
            QCOMPARE(box->icon(), QMessageBox::Warning);
            QCOMPARE(box->buttons().size(), 1);
            QCOMPARE(box->standardButton(box->buttons().constFirst()), QMessageBox::Ok);
            // The executable's file name.
            QCOMPARE(box->windowTitle(), QStringLiteral("ui_parts_tests"));
            // Escape counts as a press of the box's only button, and that lets ShowWarningBox()
            // return.
            QTest::keyClick(box, Qt::Key_Escape);
        });
        ShowWarningBox(nullptr, QStringLiteral("Unable to read /tmp/<b>x.bmp... -1: 0 0 0"));
        // The checks live in the callback, so a box that never came up would otherwise go
        // unnoticed.
        QVERIFY(driver.Finished());
    }

    void waitCursorIsCounted()
    {
        MainDialog dialog;
        dialog.BeginWaitCursor();
        dialog.BeginWaitCursor();
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        // The first End must leave the cursor in place, because one Begin is still open.
        dialog.EndWaitCursor();
        QVERIFY(QGuiApplication::overrideCursor());
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        dialog.EndWaitCursor();
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    // At small and large fonts, as at a 200 % scale: every text shows
    // whole, the labels keep off their group's frame, and the dialog is wide
    // enough for its title.
    void dialogsFitTheirTexts_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<int>("pixelSize");
        for (const char* dialog : {"main", "parameters", "about"}) {
            for (int pixelSize : {9, 13, 26, 40})
                QTest::addRow("%s, %d px", dialog, pixelSize) << QString::fromLatin1(dialog) << pixelSize;
        }
    }

    void dialogsFitTheirTexts()
    {
        QFETCH(QString, dialog);
        QFETCH(int, pixelSize);
        // Only the size changes; the family is that of the application's font.
        QFont font = QApplication::font();
        font.setPixelSize(pixelSize);
        // Set before the dialog is built, so that its layout is worked out with this font.
        QApplication::setFont(font);

        const std::unique_ptr<QDialog> window = NewDialog(dialog);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QVERIFY2(window->width() >= WidthForTitle(window->windowTitle()),
                 qPrintable(QStringLiteral("%1 < %2").arg(window->width()).arg(WidthForTitle(window->windowTitle()))));

        for (QWidget* child : window->findChildren<QWidget*>()) {
            if (!qobject_cast<QLabel*>(child) && !qobject_cast<QAbstractButton*>(child) &&
                !qobject_cast<QLineEdit*>(child))
                continue;
            // Holds for labels, buttons and line edits; group boxes have their own checks below.
            const QSize needed = child->minimumSizeHint();
            QVERIFY2(child->width() >= needed.width() && child->height() >= needed.height(),
                     qPrintable(Describe(child)));
            // The size hint alone is not enough: a label that wraps may hint at less than the
            // width of its text on one line.
            if (auto* label = qobject_cast<QLabel*>(child); label && !label->text().isEmpty())
                QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->contentsRect().width(),
                         qPrintable(Describe(child)));
        }
        for (QGroupBox* group : window->findChildren<QGroupBox*>()) {
            QVERIFY(group->fontMetrics().horizontalAdvance(group->title()) < group->width());
            // One pixel less on each side, so a child that touches the edge of the contents fails.
            const QRect inside = group->contentsRect().adjusted(1, 1, -1, -1);
            // A child's geometry is relative to its parent, so this comparison suits widgets that
            // sit directly in the group.
            for (QWidget* child : group->findChildren<QWidget*>())
                QVERIFY2(inside.contains(child->geometry()), qPrintable(Describe(child)));
        }
        window->hide();
    }
};

// Supplies main() with the application object. The .moc file has to be included below because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(PartsTest)
#include "PartsTest.moc"
