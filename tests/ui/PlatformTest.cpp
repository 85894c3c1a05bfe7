// The platform layer under the dialogs: dialog units, the controls built
// from templates, the warning box, the wait cursor and the progress bar.
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <climits>

#include "res/Resource.h"
#include "tests/ui/ModalDriver.h"
#include "ui/platform/DialogUnits.h"
#include "ui/platform/MessageBox.h"
#include "ui/platform/ProgressControl.h"
#include "ui/platform/ResourceLookup.h"
#include "ui/platform/TemplateDialog.h"
#include "ui/platform/WaitCursor.h"

// Checks the layer from its arithmetic up to a running modal dialog. The unit tests feed fixed
// base units to the conversions, so their results do not depend on a font, while the template
// tests build a TemplateDialog from a resource ID and look its controls up by theirs. Modal runs
// block, so their checks are queued in a ModalDriver first and Finished() is asked once the call
// has returned. The tests share the application's windows and override cursors, and cleanup() both
// clears these and fails a test that leaves a window visible.
class PlatformTest : public QObject {
    Q_OBJECT

private slots:
    // The check comes last on purpose: QVERIFY2 returns when it fails, and anything after it would
    // then leak into the next test.
    void cleanup()
    {
        // Taken before the windows are closed, since afterwards there would be nothing left to
        // report.
        const QStringList left = VisibleTopLevels();
        CloseAllTopLevels();
        // Each Begin without its End may leave a cursor on Qt's stack, so they are popped until
        // none is left.
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
        QVERIFY2(left.isEmpty(), qPrintable(left.join(u'\n')));
    }

    // With 6 x 13 pixel base units: x px = dlu * 6 / 4, y px = dlu * 13 / 8,
    // each edge rounded on its own.
    void dialogUnitsToPixels_data()
    {
        QTest::addColumn<QRect>("units");
        QTest::addColumn<QRect>("pixels");
        // left 90, top 16.25 -> 16, right 157.5 -> 158, bottom 56.875 -> 57
        QTest::newRow("Load Image") << QRect(60, 10, 45, 25) << QRect(90, 16, 68, 41);
        // left 157.5 -> 158: it touches "Load Image"
        QTest::newRow("Quit") << QRect(105, 10, 45, 25) << QRect(158, 16, 67, 41);
        // right 197 * 1.5 = 295.5 -> 296, bottom 55 * 1.625 = 89.375 -> 89
        QTest::newRow("progress bar") << QRect(6, 39, 191, 16) << QRect(9, 63, 287, 26);
        QTest::newRow("origin") << QRect(0, 0, 0, 0) << QRect(0, 0, 0, 0);
    }

    // Rounding edges instead of sizes keeps neighbours together. Both buttons are 45 units wide,
    // yet "Load Image" spans 90 to 158, 68 pixels, and "Quit" spans 158 to 225, 67 pixels.
    // Rounding 67.5 to 68 for both would have moved the right edge of "Quit" to 226.
    void dialogUnitsToPixels()
    {
        QFETCH(QRect, units);
        QFETCH(QRect, pixels);
        const DialogBaseUnits base{6, 13};
        // The conversion takes a position and a size, like QRect, and not two corners.
        QCOMPARE(DialogRectToPixels({units.x(), units.y(), units.width(), units.height()}, base), pixels);
    }

    // The values cover both directions of rounding: 102.375 goes down, 209.625 goes up, and the
    // exact half 118.5 goes up as well.
    void dialogSizeToPixels()
    {
        // 204 * 6 / 4 = 306, 63 * 13 / 8 = 102.375; 79 * 1.5 = 118.5 -> 119, 129 * 1.625 = 209.625 -> 210
        QCOMPARE(DialogSizeToPixels(204, 63, {6, 13}), QSize(306, 102));
        QCOMPARE(DialogSizeToPixels(79, 129, {6, 13}), QSize(119, 210));
    }

    // A font twice the size gives base units twice the size, give or take
    // the rounding of its metrics.
    void baseUnitsFollowTheFont()
    {
        // If this family is not installed, Qt puts another in its place, for both sizes alike, so
        // the comparison still holds.
        QFont small(QStringLiteral("DejaVu Sans"));
        // Pixel sizes keep the screen's resolution out of the result.
        small.setPixelSize(10);
        QFont large = small;
        large.setPixelSize(20);
        const DialogBaseUnits a = BaseUnitsOf(small);
        const DialogBaseUnits b = BaseUnitsOf(large);
        // Without this, base units of zero would pass the comparisons below, as twice zero is
        // zero.
        QVERIFY(a.x > 0 && a.y > 0);
        // For a base of 6 at the small size, 10 to 14 is accepted at the large one.
        QVERIFY2(qAbs(b.x - 2 * a.x) <= 2, qPrintable(QStringLiteral("%1 %2").arg(a.x).arg(b.x)));
        QVERIFY2(qAbs(b.y - 2 * a.y) <= 2, qPrintable(QStringLiteral("%1 %2").arg(a.y).arg(b.y)));
    }

    // Every control with an ID is built with its kind and caption, and
    // found by its ID.
    void templateControls_data()
    {
        QTest::addColumn<int>("templateId");
        QTest::addColumn<int>("controlId");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        // IDOK occurs in all three templates, as "Load Image", "Apply" and "OK", so an ID names a
        // control only together with its template.
        QTest::newRow("main: Load Image") << IDD_TESSARO_DIALOG << IDOK << "QPushButton"
                                          << "Load Image";
        QTest::newRow("main: Quit") << IDD_TESSARO_DIALOG << IDCANCEL << "QPushButton"
                                    << "Quit";
        QTest::newRow("main: progress") << IDD_TESSARO_DIALOG << IDC_PROGRESS << "QProgressBar"
                                        << "";
        QTest::newRow("main: 300 dpi") << IDD_TESSARO_DIALOG << IDC_DPI300 << "QCheckBox"
                                       << "300 dpi";
        QTest::newRow("main: Turbo") << IDD_TESSARO_DIALOG << IDC_TURBO << "QCheckBox"
                                     << "Turbo";
        QTest::newRow("main: Advanced") << IDD_TESSARO_DIALOG << IDC_ADVANCED << "QPushButton"
                                        << "Advanced";
        QTest::newRow("parameters: center") << IDD_PARAMETERS << IDC_LUMA_CENTER << "QLineEdit"
                                            << "";
        QTest::newRow("parameters: extent") << IDD_PARAMETERS << IDC_LUMA_EXTENT << "QLineEdit"
                                            << "";
        QTest::newRow("parameters: threshold") << IDD_PARAMETERS << IDC_VARIANCE_THRESHOLD << "QLineEdit"
                                               << "";
        QTest::newRow("parameters: variance extent") << IDD_PARAMETERS << IDC_VARIANCE_EXTENT << "QLineEdit"
                                                     << "";
        QTest::newRow("parameters: Defaults") << IDD_PARAMETERS << IDC_DEFAULTS << "QPushButton"
                                              << "Defaults";
        QTest::newRow("parameters: Apply") << IDD_PARAMETERS << IDOK << "QPushButton"
                                           << "Apply";
        QTest::newRow("about: OK") << IDD_ABOUTBOX << IDOK << "QPushButton"
                                   << "OK";
    }

    void templateControls()
    {
        QFETCH(int, templateId);
        QFETCH(int, controlId);
        QFETCH(QString, kind);
        QFETCH(QString, text);
        TemplateDialog dialog(templateId);
        QWidget* control = dialog.Control(controlId);
        // Stops the test before a null pointer is used below.
        QVERIFY(control);
        // Compares the exact class name, so a control built as a subclass with its own Q_OBJECT
        // would not pass as its base.
        QCOMPARE(control->metaObject()->className(), kind);
        // The widget carries its ID as a property as well, so the way back from widget to ID is
        // checked too. A missing property would read as 0.
        QCOMPARE(control->property("controlId").toInt(), controlId);
        // Push buttons and check boxes both pass this cast. The bar and the line edits do not, and
        // the empty text in their rows is not compared.
        if (auto* button = qobject_cast<QAbstractButton*>(control))
            QCOMPARE(button->text(), text);
    }

    // The captions, the fixed group and label texts, and the About box's
    // icon at the size of a window icon.
    void templateTexts()
    {
        TemplateDialog parameters(IDD_PARAMETERS);
        QCOMPARE(parameters.windowTitle(), QStringLiteral("Filtering parameters"));
        QStringList groups;
        for (auto* group : parameters.findChildren<QGroupBox*>())
            groups << group->title();
        // Sorted so that the order in which the template creates its controls does not matter.
        groups.sort();
        QCOMPARE(groups, QStringList({"Luminance", "Variance"}));
        QStringList labels;
        for (auto* label : parameters.findChildren<QLabel*>())
            labels << label->text();
        labels.sort();
        // "Filter extent" stands here twice because duplicates count: with one of the two labels
        // gone the lists would differ.
        QCOMPARE(labels, QStringList({"Filter center", "Filter extent", "Filter extent", "Filter threshold"}));
        // IDOK is the "Apply" button in this template; having that ID must not make it the default
        // button.
        QVERIFY(!qobject_cast<QPushButton*>(parameters.Control(IDOK))->isDefault());

        TemplateDialog about(IDD_ABOUTBOX);
        QCOMPARE(about.windowTitle(), QStringLiteral("About Tessaro"));
        const QList<QLabel*> aboutLabels = about.findChildren<QLabel*>();
        // The icon is recognised as the first label that holds a pixmap, as the other labels hold
        // text.
        const auto icon = std::find_if(aboutLabels.begin(), aboutLabels.end(),
                                       [](QLabel* label) { return !label->pixmap().isNull(); });
        // Has to come before the iterator is dereferenced below.
        QVERIFY(icon != aboutLabels.end());
        // This is the size of the label, not of the pixmap in it.
        QCOMPARE((*icon)->size(), QSize(32, 32));

        // Expected to return at once with -1: no ModalDriver waits here to end a run.
        QCOMPARE(TemplateDialog(999).DoModal(), -1);
    }

    // Each label shows its whole text on its one line, whatever font stands
    // in for the template's.
    void labelsShowTheirWholeText_data()
    {
        QTest::addColumn<int>("templateId");
        QTest::newRow("About box") << IDD_ABOUTBOX;
        QTest::newRow("parameters") << IDD_PARAMETERS;
    }

    void labelsShowTheirWholeText()
    {
        QFETCH(int, templateId);
        TemplateDialog dialog(templateId);
        // The dialog is not shown, so the sizes measured are those it has once constructed.
        for (QLabel* label : dialog.findChildren<QLabel*>()) {
            if (label->text().isEmpty())
                continue;
            // The width check below measures the text as one line, which says nothing about a
            // label that wraps.
            QVERIFY(!label->wordWrap());
            QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->width(),
                     qPrintable(label->text()));
            QVERIFY(label->fontMetrics().height() <= label->height());
        }
    }

    // A group box drawn over its check boxes does not take their clicks.
    void groupBoxLetsClicksThrough()
    {
        TemplateDialog dialog(IDD_TESSARO_DIALOG);
        // childAt() passes over hidden widgets, so the dialog has to be on screen first.
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto* box = dialog.ControlAs<QCheckBox>(IDC_DPI300);
        // The geometry is relative to the box's parent, so this is a point in the dialog only
        // while the check box is its direct child.
        const QPoint inDialog = box->geometry().center();
        // Finds the topmost child at the point, as a click would, and skips widgets that are
        // transparent to the mouse. A group box that took clicks would be returned instead of the
        // check box.
        QWidget* hit = dialog.childAt(inDialog);
        QCOMPARE(hit, box);
        dialog.hide();
    }

    void warningBox()
    {
        ModalDriver driver;
        // Has to be queued before ShowWarningBox(), which comes back only when the box is closed.
        driver.Then([](QWidget* window) {
            auto* box = qobject_cast<QMessageBox*>(window);
            QVERIFY(box);
            QCOMPARE(box->text(), QStringLiteral("Unable to read /tmp/x.bmp... -1: 0 0 0"));
            QCOMPARE(box->icon(), QMessageBox::Warning);
            QCOMPARE(box->buttons().size(), 1);
            QCOMPARE(box->standardButton(box->buttons().constFirst()), QMessageBox::Ok);
            // The executable's file name.
            QCOMPARE(box->windowTitle(), QStringLiteral("ui_platform_tests"));
            // Closes the box through its only button; without it the call below would go on
            // waiting.
            QTest::keyClick(box, Qt::Key_Escape);
        });
        ShowWarningBox(QStringLiteral("Unable to read /tmp/x.bmp... -1: 0 0 0"));
        QVERIFY(driver.Finished());
    }

    void waitCursorIsCounted()
    {
        BeginWaitCursor();
        BeginWaitCursor();
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        EndWaitCursor();
        // Tests the pointer before the next line uses it: after one End of two the cursor must
        // still be there.
        QVERIFY(QGuiApplication::overrideCursor());
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        EndWaitCursor();
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    // The bar shows the position within the full range, positions outside
    // it at its ends, and an empty bar for a range without length.
    void progressControl_data()
    {
        QTest::addColumn<qint64>("lower");
        QTest::addColumn<qint64>("upper");
        QTest::addColumn<qint64>("position");
        QTest::addColumn<int>("minimum");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("value");
        QTest::newRow("inside") << 0LL << 136LL << 64LL << 0 << 136 << 64;
        QTest::newRow("past the end") << 0LL << 136LL << 192LL << 0 << 136 << 136;
        QTest::newRow("before the start") << 0LL << 136LL << -5LL << 0 << 136 << 0;
        QTest::newRow("40000 rows, no 16-bit wrap") << 0LL << 39936LL << 39936LL << 0 << 39936 << 39936;
        // The upper end is clipped to INT_MAX, but 100 must stay 100. Scaling 2^40 down to int
        // would make about 0.2 of it, and the bar would show 0.
        QTest::newRow("beyond int") << 0LL << (1LL << 40) << 100LL << 0 << INT_MAX << 100;
        // The upper end is the number of rows less 64, so 1 row gives -63 and 64 rows give 0. Both
        // must end up as 0 to 1, since Qt shows 0 to 0 as a busy bar.
        QTest::newRow("reversed: one row") << 0LL << -63LL << 0LL << 0 << 1 << 0;
        QTest::newRow("empty: 64 rows") << 0LL << 0LL << 0LL << 0 << 1 << 0;
    }

    void progressControl()
    {
        QFETCH(qint64, lower);
        QFETCH(qint64, upper);
        QFETCH(qint64, position);
        QFETCH(int, minimum);
        QFETCH(int, maximum);
        QFETCH(int, value);
        QProgressBar bar;
        ProgressControl control;
        // The control starts without a bar, so it is attached before the range and the position
        // are set.
        control.Attach(&bar);
        control.SetRange(lower, upper);
        control.SetPos(position);
        QCOMPARE(bar.minimum(), minimum);
        QCOMPARE(bar.maximum(), maximum);
        QCOMPARE(bar.value(), value);
    }

    // The position is kept across a new range, brought into it.
    void progressRangeKeepsPosition()
    {
        QProgressBar bar;
        ProgressControl control;
        control.Attach(&bar);
        // Attaching alone leaves Qt's default range of 0 to 100, which is why 80 can be set next
        // without a SetRange() call.
        QCOMPARE(bar.maximum(), 100);
        control.SetPos(80);
        control.SetRange(0, 50);
        QCOMPARE(bar.value(), 50);
        // The wider range keeps the clipped 50; the earlier 80 is forgotten.
        control.SetRange(0, 500);
        QCOMPARE(bar.value(), 50);
    }

    // Hiding does not end a modal run; EndDialog does.
    void modalRunOutlivesHiding()
    {
        TemplateDialog dialog(IDD_ABOUTBOX);
        bool stillRunning = false;
        ModalDriver driver;
        // The lambda runs inside DoModal() and uses the test's locals by reference, which is sound
        // because they outlive that call.
        driver.Then([&](QWidget*) {
            dialog.hide();
            // Fires only if events are still handled 50 ms after hiding. A plain QDialog::exec()
            // ends when its dialog is hidden; here DoModal() must go on until EndDialog().
            QTimer::singleShot(50, &dialog, [&] {
                stillRunning = true;
                // 7 differs from Qt's own results, 0 for rejected and 1 for accepted, so it can
                // only have come from this call.
                dialog.EndDialog(7);
            });
        });
        QCOMPARE(dialog.DoModal(), 7);
        QVERIFY(stillRunning);
        QVERIFY(driver.Finished());
    }
};

QTEST_MAIN(PlatformTest)
#include "PlatformTest.moc"
