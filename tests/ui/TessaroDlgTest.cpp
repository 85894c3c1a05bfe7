// The main dialog: its controls and keys, the check-box flags, the ways it
// ends or hides, the system menu and About box, "Advanced", and the icon of
// the minimised dialog.
#include <QAction>
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "filter/FilterParams.h"
#include "res/Resource.h"
#include "tests/ui/ModalDriver.h"
#include "ui/ParametersEdit.h"
#include "ui/TessaroDlg.h"
#include "ui/platform/SystemMenu.h"

namespace {

using Held = QList<int>;

// Puts the four fields into one list, in the order of FilterParameters' brace initialiser below,
// so that a single QCOMPARE covers them all and a data row can carry the expected values.
Held HeldParameters(const CTessaroDlg& dialog)
{
    const FilterParameters& p = dialog.m_parameters;
    return {p.lumaCenter, p.lumaExtent, p.varianceThreshold, p.varianceExtent};
}

// Stands for a live automation proxy; the dialog never looks inside it.
CTessaroDlgAutoProxy* FakeProxy()
{
    // Static, so the address stays valid after the return. It serves as a non-null pointer and
    // must not be dereferenced, as no proxy object lies behind it.
    static char proxy;
    return reinterpret_cast<CTessaroDlgAutoProxy*>(&proxy);
}

// findChildren searches the whole widget tree below the window, so labels nested in other widgets
// count too. The caller looks for a text anywhere in the list and does not rely on its position.
QStringList LabelTexts(QWidget* window)
{
    QStringList texts;
    for (QLabel* label : window->findChildren<QLabel*>())
        texts << label->text();
    return texts;
}

// Presses the About box's OK and checks what it shows.
void CloseAboutBox(QWidget* window)
{
    QCOMPARE(window->windowTitle(), QStringLiteral("About Tessaro"));
    QVERIFY(LabelTexts(window).contains(QStringLiteral("Tessaro Version 1.2")));
    // The step receives a plain QWidget, so the button is found by object name. qobject_cast
    // passes a null on and turns any other widget type into null, and the next check catches both.
    auto* ok = qobject_cast<QPushButton*>(window->findChild<QWidget*>(QStringLiteral("control1")));
    QVERIFY(ok);
    QCOMPARE(ok->text(), QStringLiteral("OK"));
    QVERIFY(ok->isDefault());
    QTest::mouseClick(ok, Qt::LeftButton);
}

}  // namespace

// The modal tests share one pattern. A step is queued with driver.Then before the blocking modal
// call, runs inside that call's event loop, and has to end the dialog itself so that the call
// returns. A failed QCOMPARE or QVERIFY in a step leaves just that lambda, not the test function,
// so driver.Finished() is checked after the modal call as well.
class TessaroDlgTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this after each test function and after each data row, so a window left open by
    // one row is reported against that row.
    void cleanup()
    {
        // The list is taken before closing, which would empty it, and checked after closing,
        // because QVERIFY2 returns on failure and would otherwise leave the windows open for the
        // next test.
        const QStringList left = VisibleTopLevels();
        CloseAllTopLevels();
        QVERIFY2(left.isEmpty(), qPrintable(left.join(u'\n')));
    }

    void opensWithItsControls()
    {
        CTessaroDlg dialog;
        ModalDriver driver;
        driver.Then([&](QWidget* window) {
            QCOMPARE(window, &dialog);
            QCOMPARE(dialog.windowTitle(), QStringLiteral("Tessaro V1.2"));
            QCOMPARE(dialog.ControlAs<QPushButton>(IDOK)->text(), QStringLiteral("Load Image"));
            QVERIFY(dialog.ControlAs<QPushButton>(IDOK)->isDefault());
            QCOMPARE(dialog.ControlAs<QPushButton>(IDCANCEL)->text(), QStringLiteral("Quit"));
            QCOMPARE(dialog.ControlAs<QPushButton>(IDC_ADVANCED)->text(), QStringLiteral("Advanced"));
            QCOMPARE(dialog.ControlAs<QCheckBox>(IDC_DPI300)->text(), QStringLiteral("300 dpi"));
            QCOMPARE(dialog.ControlAs<QCheckBox>(IDC_TURBO)->text(), QStringLiteral("Turbo"));
            QVERIFY(!dialog.ControlAs<QCheckBox>(IDC_DPI300)->isChecked());
            QVERIFY(!dialog.ControlAs<QCheckBox>(IDC_TURBO)->isChecked());
            // The progress member has to drive the very bar created from the template, not a
            // second one.
            QCOMPARE(dialog.m_progress.Bar(), dialog.ControlAs<QProgressBar>(IDC_PROGRESS));
            QCOMPARE(dialog.focusWidget(), dialog.Control(IDOK));
            QVERIFY(!dialog.windowIcon().isNull());

            // Six reads for five tab stops: the sixth must find the focus back on IDOK, which
            // proves that the order wraps. The Tab sent after that read moves on to IDCANCEL,
            // where Escape is then pressed.
            QList<int> order;
            for (int i = 0; i < 6; ++i) {
                order << dialog.focusWidget()->property("controlId").toInt();
                QTest::keyClick(dialog.focusWidget(), Qt::Key_Tab);
            }
            QCOMPARE(order, QList<int>({IDOK, IDCANCEL, IDC_DPI300, IDC_TURBO, IDC_ADVANCED, IDOK}));
            QTest::keyClick(dialog.focusWidget(), Qt::Key_Escape);
        });
        QCOMPARE(dialog.DoModal(), IDCANCEL);
        QVERIFY(driver.Finished());
    }

    // Template proportions: the client is 204 x 63 dialog units, and the
    // three buttons stand side by side.
    void layoutKeepsTemplateProportions()
    {
        CTessaroDlg dialog;
        const DialogBaseUnits units = dialog.BaseUnits();
        // Horizontal dialog units are quarters of the base width and vertical ones eighths of the
        // base height; adding 2 or 4 first rounds to the nearest pixel. With base units of 7 x 13
        // this gives 1430 / 4 = 357 by 823 / 8 = 102.
        QCOMPARE(dialog.width(), (204 * units.x + 2) / 4);
        QCOMPARE(dialog.height(), (63 * units.y + 4) / 8);
        const QRect load = dialog.Control(IDOK)->geometry();
        const QRect quit = dialog.Control(IDCANCEL)->geometry();
        // QRect::right() is left + width - 1, so one is added to get the first pixel past the
        // button. Equality means neither a gap nor an overlap.
        QCOMPARE(load.right() + 1, quit.left());
        QCOMPARE(load.size(), quit.size());
        QCOMPARE(load.left(), (60 * units.x + 2) / 4);
    }

    // Each click flips box and flag; the flag never reads the box back.
    void checkBoxFlagsFollowClicks_data()
    {
        QTest::addColumn<int>("boxId");
        QTest::addColumn<int>("mouseClicks");
        QTest::addColumn<int>("spaceKeys");
        QTest::newRow("300 dpi once") << IDC_DPI300 << 1 << 0;
        QTest::newRow("300 dpi twice") << IDC_DPI300 << 2 << 0;
        QTest::newRow("300 dpi three times, one by Space") << IDC_DPI300 << 2 << 1;
        QTest::newRow("Turbo once by Space") << IDC_TURBO << 0 << 1;
        QTest::newRow("Turbo four times") << IDC_TURBO << 2 << 2;
    }

    void checkBoxFlagsFollowClicks()
    {
        QFETCH(int, boxId);
        QFETCH(int, mouseClicks);
        QFETCH(int, spaceKeys);
        // Every click or Space flips the state once, starting from unchecked, so the parity of the
        // total decides: 2 + 1 ends checked, 2 + 2 unchecked.
        const int expected = (mouseClicks + spaceKeys) % 2;

        CTessaroDlg dialog;
        // References, not copies: they are bound before the clicks and must show the members'
        // values after them.
        const int& flag = boxId == IDC_DPI300 ? dialog.m_bDpi300 : dialog.m_bTurbo;
        const int& otherFlag = boxId == IDC_DPI300 ? dialog.m_bTurbo : dialog.m_bDpi300;
        ModalDriver driver;
        driver.Then([&](QWidget*) {
            auto* box = dialog.ControlAs<QCheckBox>(boxId);
            for (int i = 0; i < mouseClicks; ++i)
                QTest::mouseClick(box, Qt::LeftButton);
            box->setFocus();
            for (int i = 0; i < spaceKeys; ++i)
                QTest::keyClick(box, Qt::Key_Space);
            QCOMPARE(box->isChecked(), expected == 1);
            QCOMPARE(flag, expected);
            // Catches a handler wired to the wrong box, which would flip the other flag instead.
            QCOMPARE(otherFlag, 0);

            // Set without a click, the box no longer matches the flag.
            box->setChecked(expected == 0);
            // setChecked emits toggled but not clicked, so a flag that followed toggled, or was
            // read from the box, would have changed here.
            QCOMPARE(flag, expected);
            QCOMPARE(boxId == IDC_DPI300 ? dialog.m_bDpi300 : dialog.m_bTurbo, expected);
            dialog.OnCancel();
        });
        dialog.DoModal();
        QVERIFY(driver.Finished());
    }

    // Quit, Escape, the close box and the system menu's Close end the dialog;
    // while an automation proxy is linked they only hide it, and once the
    // link is cleared, Quit ends it again.
    void endingOrHiding_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<bool>("proxy");
        // Each way of closing gets two rows, without and with a proxy, which makes eight.
        for (const char* way : {"Quit", "Escape", "close box", "system menu Close"}) {
            QTest::addRow("%s", way) << QString::fromLatin1(way) << false;
            QTest::addRow("%s with a proxy", way) << QString::fromLatin1(way) << true;
        }
    }

    void endingOrHiding()
    {
        QFETCH(QString, way);
        QFETCH(bool, proxy);

        CTessaroDlg dialog;
        if (proxy)
            dialog.m_pAutoProxy = FakeProxy();
        // Set after DoModal returns, so the timer below can tell whether the modal run was still
        // going when it fired.
        bool returned = false;
        bool quitAfterProxyGone = false;
        ModalDriver driver;
        driver.Then([&](QWidget*) {
            if (way == "Quit")
                QTest::mouseClick(dialog.Control(IDCANCEL), Qt::LeftButton);
            else if (way == "Escape")
                QTest::keyClick(dialog.focusWidget(), Qt::Key_Escape);
            else if (way == "close box")
                dialog.close();
            else
                dialog.GetSystemMenu()->ItemFor(SC_CLOSE)->trigger();
            // Without a proxy the dialog has already ended, and DoModal returns once this step is
            // over.
            if (!proxy)
                return;
            QVERIFY(!dialog.isVisible());
            // Later, from the dialog's own run, which must still go on.
            QTimer::singleShot(50, &dialog, [&] {
                // Hiding must not have ended the run. Had DoModal returned early, the timer would
                // not have fired in time and quitAfterProxyGone would still be false at the last
                // check.
                QVERIFY(!returned);
                // The link has to go before the click. With it in place Quit would hide the dialog
                // once more, and DoModal would not return.
                dialog.m_pAutoProxy = nullptr;
                quitAfterProxyGone = true;
                // The button is hidden along with its dialog, so it is pressed through click(),
                // which needs no window on screen, rather than by a simulated mouse click.
                qobject_cast<QPushButton*>(dialog.Control(IDCANCEL))->click();
            });
        });
        QCOMPARE(dialog.DoModal(), IDCANCEL);
        returned = true;
        QVERIFY(driver.Finished());
        QVERIFY(!dialog.isVisible());
        // In the proxy rows the timer must have run and pressed Quit; in the others it must not
        // have been started.
        QCOMPARE(quitAfterProxyGone, proxy);
    }

    // Enter runs the job from "Load Image" and from the check boxes: the
    // input file dialog opens; the main dialog stays open after it.
    void enterPressesTheFocusedOrDefaultButton_data()
    {
        QTest::addColumn<int>("focusId");
        QTest::addColumn<QString>("opens");  // the dialog Enter opens; empty: the main dialog ends
        QTest::newRow("Load Image") << IDOK << "file";
        QTest::newRow("300 dpi") << IDC_DPI300 << "file";
        QTest::newRow("Turbo") << IDC_TURBO << "file";
        QTest::newRow("Advanced") << IDC_ADVANCED << "Filtering parameters";
        QTest::newRow("Quit") << IDCANCEL << "";
    }

    void enterPressesTheFocusedOrDefaultButton()
    {
        QFETCH(int, focusId);
        QFETCH(QString, opens);

        CTessaroDlg dialog;
        ModalDriver driver;
        bool opened = false;
        driver.Then([&](QWidget*) {
            // Queued before Enter is pressed, because the window that Enter opens is modal:
            // keyClick does not return until this inner step has closed it.
            if (!opens.isEmpty()) {
                driver.Then([&](QWidget* window) {
                    // The file dialog is recognised by its type, any other window by its exact
                    // title.
                    opened = opens == "file" ? qobject_cast<QFileDialog*>(window) != nullptr
                                             : window->windowTitle() == opens;
                    qobject_cast<QDialog*>(window)->done(QDialog::Rejected);
                });
            }
            dialog.Control(focusId)->setFocus();
            QTest::keyClick(dialog.Control(focusId), Qt::Key_Return);
            // In the Quit row Enter has already ended the main dialog, so there is nothing left to
            // check or close.
            if (opens.isEmpty())
                return;
            QVERIFY(opened);
            QVERIFY(dialog.isVisible());
            // With the focus on a check box, Enter must press the default button and leave the box
            // alone, so both flags are still 0.
            QCOMPARE(dialog.m_bDpi300 + dialog.m_bTurbo, 0);
            dialog.OnCancel();
        });
        QCOMPARE(dialog.DoModal(), IDCANCEL);
        QVERIFY(driver.Finished());
    }

    // Command 16 with any of its four low bits opens the About box; other
    // commands go to the window's default processing.
    void sysCommand_data()
    {
        QTest::addColumn<uint>("commandId");
        QTest::addColumn<QString>("effect");
        // The rows probe both edges of the range with the four low bits cleared: 31 becomes 16 and
        // matches, while 15 becomes 0 and 32 stays 32, so neither does.
        QTest::newRow("16") << 16u << "about";
        QTest::newRow("17") << 17u << "about";
        QTest::newRow("31") << 31u << "about";
        QTest::newRow("15") << 15u << "none";
        QTest::newRow("32") << 32u << "none";
        QTest::newRow("0") << 0u << "none";
        QTest::newRow("minimise") << uint(SC_MINIMIZE) << "minimised";
        // The low bits must be ignored for the window's own commands as well, not just for About.
        QTest::newRow("minimise with low bits") << uint(SC_MINIMIZE + 3) << "minimised";
        QTest::newRow("close") << uint(SC_CLOSE) << "ended";
    }

    void sysCommand()
    {
        QFETCH(uint, commandId);
        QFETCH(QString, effect);

        CTessaroDlg dialog;
        ModalDriver driver;
        driver.Then([&](QWidget*) {
            // OnSysCommand blocks while the About box is open, so the step that closes the box has
            // to be queued first.
            if (effect == "about")
                driver.Then(CloseAboutBox);
            dialog.OnSysCommand(commandId, 0);
            QCOMPARE(dialog.isMinimized(), effect == "minimised");
            // Qt counts a minimised window as visible, so this holds for the minimised rows too
            // and fails just where the dialog has ended.
            QCOMPARE(dialog.isVisible(), effect != "ended");
            if (effect != "ended")
                dialog.OnCancel();
        });
        QCOMPARE(dialog.DoModal(), IDCANCEL);
        QVERIFY(driver.Finished());
        // Checked both ways: the box must have appeared for the about rows and must not have
        // appeared for the rest.
        QCOMPARE(driver.seen.contains(QStringLiteral("About Tessaro")), effect == "about");
    }

    // The About box ends by OK, Enter, Escape and its close box alike.
    void aboutBoxEnds_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("OK") << "OK";
        QTest::newRow("Enter") << "Enter";
        QTest::newRow("Escape") << "Escape";
        QTest::newRow("close box") << "close box";
    }

    void aboutBoxEnds()
    {
        QFETCH(QString, way);
        CAboutDlg about;
        ModalDriver driver;
        driver.Then([&](QWidget*) {
            if (way == "OK")
                QTest::mouseClick(about.Control(IDOK), Qt::LeftButton);
            else if (way == "Enter")
                QTest::keyClick(about.focusWidget(), Qt::Key_Return);
            else if (way == "Escape")
                QTest::keyClick(about.focusWidget(), Qt::Key_Escape);
            else
                about.close();
        });
        // The comparison and || bind tighter than ?:, so OK and Enter expect IDOK, and Escape and
        // the close box expect IDCANCEL.
        QCOMPARE(about.DoModal(), way == "OK" || way == "Enter" ? IDOK : IDCANCEL);
        QVERIFY(driver.Finished());
    }

    // The system menu: window commands, then a separator and the About item
    // with command 16; opened by Alt+Space and by a right click.
    void systemMenu_data()
    {
        QTest::addColumn<bool>("rightClick");
        QTest::newRow("Alt+Space") << false;
        QTest::newRow("right click") << true;
    }

    void systemMenu()
    {
        QFETCH(bool, rightClick);
        CTessaroDlg dialog;
        ModalDriver driver;
        driver.Then([&](QWidget*) {
            QMenu* menu = dialog.GetSystemMenu()->Menu();
            const QList<QAction*> items = menu->actions();
            QStringList texts;
            // Separators are written as "-" so that the comparison also fixes where the groups of
            // commands begin and end.
            for (QAction* item : items)
                texts << (item->isSeparator() ? QStringLiteral("-") : item->text());
            QCOMPARE(texts, QStringList({"&Restore", "&Move", "&Size", "Mi&nimize", "Ma&ximize", "-", "&Close\tAlt+F4",
                                         "-", "&About Tessaro..."}));
            QCOMPARE(items.last()->data().toUInt(), IDM_ABOUTBOX);

            // The click goes to the window handle at a point near the bottom left corner, and Qt
            // works out which widget lies there. The key press goes to whichever control has the
            // focus.
            if (rightClick)
                QTest::mouseClick(dialog.windowHandle(), Qt::RightButton, {}, QPoint(5, dialog.height() - 3));
            else
                QTest::keyClick(dialog.focusWidget(), Qt::Key_Space, Qt::AltModifier);
            // The menu may appear some time after the input, so the check is repeated while events
            // are processed. The enabled states are read after that, when the menu is open.
            QTRY_VERIFY(menu->isVisible());
            QVERIFY(!items[0]->isEnabled());  // Restore, not minimised
            QVERIFY(items[3]->isEnabled());   // Minimize
            driver.Then(CloseAboutBox);
            // trigger() runs the command from code and does not close the popup as a user's choice
            // would, hence the hide() after it. The call returns once the queued step has closed
            // the About box.
            items.last()->trigger();
            menu->hide();
            dialog.OnCancel();
        });
        dialog.DoModal();
        QVERIFY(driver.Finished());
        // The whole list is compared, so a further window, or the two in another order, fails the
        // test.
        QCOMPARE(driver.seen, QStringList({"Tessaro V1.2", "About Tessaro"}));
    }

    // "Advanced" copies what the parameters dialog holds, however it closed.
    void advancedCopiesHeldValues_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<Held>("params");  // the dialog's parameters afterwards; they start as 11, 22, 33, 44
        // Defaults change the held values at once, so they survive Escape. Typed text reaches them
        // when it is applied: a typed 7 followed by Escape leaves 22, 33 and 44 as they were. A
        // refused 300 has been stored by then, so it is copied as well.
        QTest::newRow("Escape") << "escape" << Held{11, 22, 33, 44};
        QTest::newRow("Defaults, Escape") << "defaults escape" << Held{170, 80, 5, 8};
        QTest::newRow("threshold 7 typed, Escape") << "type escape" << Held{11, 22, 33, 44};
        QTest::newRow("threshold 7 typed, close box") << "type close" << Held{11, 22, 33, 44};
        QTest::newRow("threshold 7 applied") << "type apply" << Held{11, 22, 7, 44};
        QTest::newRow("threshold 300 refused, Escape") << "type300 apply escape" << Held{11, 22, 300, 44};
    }

    void advancedCopiesHeldValues()
    {
        QFETCH(QString, steps);
        QFETCH(Held, params);
        CTessaroDlg dialog;
        // Four different values, so that two fields swapped in the copy would show.
        dialog.m_parameters = {11, 22, 33, 44};
        ModalDriver driver;
        driver.Then([&](QWidget* window) {
            auto* parameters = qobject_cast<CParametersEdit*>(window);
            QVERIFY(parameters);
            auto* threshold = parameters->ControlAs<QLineEdit>(IDC_VARIANCE_THRESHOLD);
            // The words in steps are acted on in the fixed order of these tests, not in the order
            // they are written in the row.
            if (steps.contains("defaults"))
                QTest::mouseClick(parameters->Control(IDC_DEFAULTS), Qt::LeftButton);
            // "type300" also contains "type", so the longer word has to be tested first.
            if (steps.contains("type300"))
                threshold->setText("300");
            else if (steps.contains("type"))
                threshold->setText("7");
            if (steps.contains("apply")) {
                // The refusal opens a message box that blocks the click below, so its answer is
                // queued beforehand. The parameters dialog stays open after it, which is why that
                // row goes on to Escape.
                if (steps.contains("300"))
                    driver.Then([](QWidget* box) { qobject_cast<QDialog*>(box)->done(QDialog::Accepted); });
                QTest::mouseClick(parameters->Control(IDOK), Qt::LeftButton);
            }
            if (steps.contains("escape"))
                QTest::keyClick(parameters->focusWidget(), Qt::Key_Escape);
            if (steps.contains("close"))
                parameters->close();
        });
        // Called directly, without showing the main dialog. It blocks until the parameters dialog
        // has closed, so the copied values can be read on return.
        dialog.OnAdvanced();
        QVERIFY(driver.Finished());
        QCOMPARE(HeldParameters(dialog), params);
    }

    void minimisedIconPosition_data()
    {
        QTest::addColumn<QSize>("client");
        QTest::addColumn<QSize>("icon");
        QTest::addColumn<QPoint>("position");
        // The rows fit (client - icon + 1) / 2 in each direction, with the division truncated
        // toward zero: (36 - 32 + 1) / 2 = 2.
        QTest::newRow("36 wide") << QSize(36, 36) << QSize(32, 32) << QPoint(2, 2);
        // -11 / 2 gives -5 in integer division; rounding down would give -6.
        QTest::newRow("20 wide, truncated toward zero") << QSize(20, 20) << QSize(32, 32) << QPoint(-5, -5);
        QTest::newRow("odd remainder rounds up") << QSize(37, 35) << QSize(32, 32) << QPoint(3, 2);
        // The width gives 0 / 2 and the height -1 / 2, and both come to 0.
        QTest::newRow("one narrower than the icon") << QSize(31, 30) << QSize(32, 32) << QPoint(0, 0);
        QTest::newRow("three narrower") << QSize(29, 32) << QSize(32, 32) << QPoint(-1, 0);
        QTest::newRow("dialog sized") << QSize(357, 102) << QSize(32, 32) << QPoint(163, 35);
    }

    void minimisedIconPosition()
    {
        QFETCH(QSize, client);
        QFETCH(QSize, icon);
        QFETCH(QPoint, position);
        QCOMPARE(MinimisedIconPosition(client, icon), position);
    }

    // Minimised, the dialog paints its icon at that position.
    void minimisedDialogDrawsItsIcon()
    {
        CTessaroDlg dialog;
        QImage painted;
        ModalDriver driver;
        driver.Then([&](QWidget*) {
            dialog.showMinimized();
            // The window system may change the state later than the call, so the test waits before
            // painting.
            QTRY_VERIFY(dialog.isMinimized());
            // The dialog's own painting, without the controls over it.
            painted = QImage(dialog.size(), QImage::Format_ARGB32);
            dialog.render(&painted, {}, {}, QWidget::DrawWindowBackground);
            dialog.showNormal();
            dialog.OnCancel();
        });
        dialog.DoModal();
        QVERIFY(driver.Finished());

        const QImage icon = dialog.OnQueryDragIcon().pixmap(32, 32).toImage();
        // The image was made at the minimised dialog's size and this size is read after the
        // restore, so the comparison relies on both being the same.
        const QPoint at = MinimisedIconPosition(dialog.size(), {32, 32});
        // (2, 2) is on the icon's outline, (10, 20) on its diagonal.
        for (const QPoint inIcon : {QPoint(2, 2), QPoint(10, 20)})
            QCOMPARE(painted.pixelColor(at + inIcon), icon.pixelColor(inIcon));
        // (2, 2) from the dialog's own corner lies outside the icon and shows bare background. A
        // difference from the icon's outline proves that something was drawn there.
        QVERIFY(painted.pixelColor(at + QPoint(2, 2)) != painted.pixelColor(QPoint(2, 2)));
    }
};

// Supplies main() with a QApplication and runs the slots. The .moc include after it is needed
// because a Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TessaroDlgTest)
#include "TessaroDlgTest.moc"
