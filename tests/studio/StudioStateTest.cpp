// Tessaro Studio by keyboard, and what it remembers: zoom, pan, layout and
// the split line from the keys; settings, zoom, layout, split and folders
// kept from one run to the next; "Reset to defaults".
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "studio/FolderRunDialog.h"
#include "studio/SettingsPanel.h"
#include "tests/studio/StudioDriver.h"
#include "tests/studio/StudioFixtures.h"
#include "tests/support/TempDir.h"
#include "tests/ui/ModalDriver.h"

// Drives the window by keys and reads the result back from the canvas and the panel, then checks
// what a second window takes over from the first. The keyboard test is one long chain in which
// each step starts from the zoom, layout or focus left by the one before, so steps cannot be moved
// freely. The memory test passes state between windows through storage alone. The last test
// follows the screen period from typed text to the panel's settings.
class StudioStateTest : public QObject {
    Q_OBJECT

private slots:
    // Each test starts from the default state; the memory test then sees nothing but what its own
    // first window stored.
    void init() { StoredState{}.Save(); }
    void cleanup() { CloseWindowsLeftOpen(); }

    void keyboard()
    {
        TempDir dir;
        const std::string input = dir / "scan.bmp";
        WriteFileBytes(input, EncodeBmp(HalftoneImage(1200, 900, 4, 15, 2)));
        StudioWindow window;
        // Smaller than the 1200 x 900 picture, so fitting it needs a zoom below 1, as checked near
        // the end.
        window.resize(800, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(OpenAndWait(window, QString::fromStdString(input)));
        PreviewCanvas* canvas = window.Canvas();
        // Opening a file has to leave the focus on the preview, so that the keys work without a
        // click first.
        QVERIFY(canvas->hasFocus());
        QVERIFY(canvas->Fits());

        // Keys with Ctrl that belong to the window are sent to it, plain ones to the canvas that
        // handles them.
        QTest::keyClick(&window, Qt::Key_1, Qt::ControlModifier);
        QCOMPARE(canvas->Zoom(), 1.0);
        QTest::keyClick(canvas, Qt::Key_Plus);
        QCOMPARE(canvas->Zoom(), 1.5);
        // Zoom moves between fixed stops, not by a constant factor: three presses lead from 1.5 to
        // 4, and one Minus then goes back to 3.
        QTest::keyClick(canvas, Qt::Key_Plus);
        QTest::keyClick(canvas, Qt::Key_Plus);
        QTest::keyClick(canvas, Qt::Key_Plus);
        QCOMPARE(canvas->Zoom(), 4.0);
        QTest::keyClick(canvas, Qt::Key_Minus);
        QCOMPARE(canvas->Zoom(), 3.0);
        // Eight presses are more than the stops left above 3, so the last ones show that zoom
        // stays at its limit.
        for (int k = 0; k < 8; ++k)
            QTest::keyClick(canvas, Qt::Key_Plus);
        QCOMPARE(canvas->Zoom(), 8.0);  // no further

        // At zoom 8 the picture is 9600 x 7200 pixels, far larger than the window, so there is
        // room to pan both ways.
        const QPointF center = canvas->Center();
        QTest::keyClick(canvas, Qt::Key_Right);
        QVERIFY(canvas->Center().x() > center.x());
        QTest::keyClick(canvas, Qt::Key_Down);
        QVERIFY(canvas->Center().y() > center.y());
        // Both halves show the same place: the picture point under the
        // same spot of each pane is the same.
        canvas->SetLayout(CompareLayout::SideBySide);
        // Walks right from the middle until the After pane begins, which steps over whatever
        // separates the panes. If there were no such pane, the walk would stop at the canvas edge
        // and the check on the right point would fail.
        int rightPane = canvas->width() / 2;
        while (rightPane < canvas->width() && canvas->SideAt({rightPane, 100}) != Side::After)
            ++rightPane;
        // Both points lie 40 pixels in from the left edge of their pane, which is what makes their
        // picture points comparable.
        const QPoint left(40, 100), right(rightPane + 40, 100);
        QCOMPARE(canvas->SideAt(left), std::optional<Side>(Side::Before));
        QCOMPARE(canvas->SideAt(right), std::optional<Side>(Side::After));
        QCOMPARE(canvas->PicturePointAt(left), canvas->PicturePointAt(right));

        QTest::keyClick(&window, Qt::Key_F6);
        QCOMPARE(canvas->Layout(), CompareLayout::Split);
        const double split = canvas->Split();
        // With Ctrl the arrow moves the split line; without it the same key panned above.
        QTest::keyClick(canvas, Qt::Key_Right, Qt::ControlModifier);
        QVERIFY(canvas->Split() > split);
        // From a split view the first Space shows the Before side alone, and the next one flips to
        // After.
        QTest::keyClick(canvas, Qt::Key_Space);
        QCOMPARE(canvas->Layout(), CompareLayout::Single);
        QCOMPARE(canvas->SingleSide(), Side::Before);
        QTest::keyClick(canvas, Qt::Key_Space);
        QCOMPARE(canvas->SingleSide(), Side::After);
        QTest::keyClick(&window, Qt::Key_0, Qt::ControlModifier);
        QVERIFY(canvas->Fits());
        QVERIFY(canvas->Zoom() < 1);

        // From the preview, Tab reaches the settings.
        QTest::keyClick(canvas, Qt::Key_Tab);
        QVERIFY(window.Panel()->isAncestorOf(QApplication::focusWidget()));
    }

    void remembersBetweenRuns()
    {
        TempDir dir;
        {
            // The inner scope destroys the first window before the second is built, so the values
            // found later must come from storage.
            StudioWindow window;
            window.show();
            ChooseClassic(window, {{150, 60, 4, 10}, true, false});
            window.Canvas()->SetLayout(CompareLayout::SideBySide);
            window.Canvas()->SetZoom(4);
            // The split is set while the side-by-side layout is on, which checks that it is stored
            // whether or not it is in view.
            window.Canvas()->SetSplit(0.3);
            window.FolderDialog()->SetFolders(QString::fromStdString(dir / "a"), QString::fromStdString(dir / "b"));
            window.close();
        }
        StudioWindow again;
        again.show();
        const StudioSettings& settings = again.Panel()->Settings();
        QCOMPARE(settings.mode, FilterMode::Classic);
        QVERIFY(settings.classic.dpi300);
        QVERIFY(!settings.classic.turbo);
        QCOMPARE(settings.classic.parameters.lumaCenter, 150);
        QCOMPARE(settings.classic.parameters.varianceExtent, 10);
        // Checks the field's text as well as the settings, since restored numbers must also reach
        // the widgets.
        QCOMPARE(again.Panel()->findChild<QLineEdit*>(QStringLiteral("lumaExtent"))->text(), QStringLiteral("60"));
        QCOMPARE(again.Canvas()->Layout(), CompareLayout::SideBySide);
        QVERIFY(!again.Canvas()->Fits());
        QCOMPARE(again.Canvas()->Zoom(), 4.0);
        // QCOMPARE compares doubles with a small tolerance, so 0.3 need not come back from storage
        // bit for bit.
        QCOMPARE(again.Canvas()->Split(), 0.3);
        QCOMPARE(again.FolderDialog()->InputFolder(), QString::fromStdString(dir / "a"));
        QCOMPARE(again.FolderDialog()->OutputFolder(), QString::fromStdString(dir / "b"));

        // "Reset to defaults": the measured mode, the classic defaults.
        again.findChild<QAction*>(QStringLiteral("reset"))->trigger();
        // Default settings mean the measured mode, yet the classic fields below must be reset too,
        // though that filter is no longer chosen.
        QVERIFY(again.Panel()->Settings() == StudioSettings{});
        QCOMPARE(again.Panel()->findChild<QLineEdit*>(QStringLiteral("lumaCenter"))->text(), QStringLiteral("170"));
        QVERIFY(!again.Panel()->findChild<QCheckBox*>(QStringLiteral("dpi300"))->isChecked());
        again.close();
    }

    void ownScreenPeriod()
    {
        StudioWindow window;
        window.show();
        SettingsPanel* panel = window.Panel();
        auto* own = panel->findChild<QCheckBox*>(QStringLiteral("ownPeriod"));
        auto* period = panel->findChild<QLineEdit*>(QStringLiteral("period"));
        QVERIFY(!period->isEnabled());
        // Ticking the box is what enables the field, so it has to come before the typing.
        own->setChecked(true);
        QVERIFY(period->isEnabled());
        period->selectAll();
        QTest::keyClicks(period, QStringLiteral("5.5"));
        // No Return is sent: the value is taken over while it is typed.
        QCOMPARE(panel->Settings().screenPeriod, std::optional<double>(5.5));
        period->selectAll();
        QTest::keyClicks(period, QStringLiteral("99"));
        // The first 9 lies within 1.5 to 64 and is stored; 99 does not, so the stored 9 stays
        // while the message reports the text.
        QCOMPARE(panel->Settings().screenPeriod, std::optional<double>(9));  // "9" was taken, "99" is too long
        QCOMPARE(panel->findChild<QLabel*>(QStringLiteral("problem"))->text(),
                 QStringLiteral("Please enter a period between 1.5 and 64 pixels."));
        own->setChecked(false);
        // Unticking leaves the optional empty rather than zero, which is what keeps CliBytes from
        // passing a period.
        QVERIFY(!panel->Settings().screenPeriod);
        window.close();
    }
};

QTEST_MAIN(StudioStateTest)
#include "StudioStateTest.moc"
