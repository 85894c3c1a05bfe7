// The main dialog: its controls and keys, the switches' flags, the ways it
// ends or hides, the window menu and About box, and "Advanced".
#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "filter/FilterParams.h"
#include "tests/ui/ModalDriver.h"
#include "ui/AboutDialog.h"
#include "ui/MainDialog.h"
#include "ui/ParametersDialog.h"

namespace {

using Held = QList<int>;

// Reads what the main dialog holds, not what the parameters dialog's fields show. The order is
// fixed: luma centre, luma extent, variance threshold, variance extent. The lists in
// advancedTakesHeldValues_data() rely on it, so in {11, 22, 7, 44} the 7 is the threshold.
Held HeldParameters(const MainDialog& dialog)
{
    const FilterParameters& p = dialog.Settings().parameters;
    return {p.lumaCenter, p.lumaExtent, p.varianceThreshold, p.varianceExtent};
}

// Searches by object name at any depth below window. With the default T any widget of that name
// matches; a narrower T also checks the class, since a child of another type is not found. A miss
// records a test failure but does not stop the caller, which then gets null, so the name must
// exist wherever the result is dereferenced at once.
template <class T = QWidget>
T* Child(QWidget* window, const char* name)
{
    T* child = window->findChild<T*>(QLatin1String(name));
    if (!child)
        QTest::qFail(qPrintable(QStringLiteral("no %1 named %2").arg(T::staticMetaObject.className(), name)), __FILE__,
                     __LINE__);
    return child;
}

// Collects labels at any depth, in the order findChildren() gives them. A label that shows only a
// pixmap adds an empty string, so callers should look for a text with contains() rather than by
// position.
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
    // A check that fails returns from this function only, and does so before the click that closes
    // the box.
    QCOMPARE(window->windowTitle(), QStringLiteral("About Tessaro"));
    QVERIFY(LabelTexts(window).contains(QStringLiteral("Tessaro Version 1.2")));
    // button() gives null when the box has no OK button, hence the check before its text is read.
    QPushButton* ok = Child<QDialogButtonBox>(window, "buttons")->button(QDialogButtonBox::Ok);
    QVERIFY(ok);
    QCOMPARE(ok->text(), QStringLiteral("OK"));
    QVERIFY(ok->isDefault());
    QTest::mouseClick(ok, Qt::LeftButton);
}

// Compares the whole text, with the mnemonic's & and the shortcut after the tab, so Close is found
// only as "&Close\tAlt+F4". The menu need not be open: callers trigger the returned action
// directly. Without a match the failure is recorded and null comes back.
QAction* MenuItem(MainDialog& dialog, const QString& text)
{
    for (QAction* action : Child<QMenu>(&dialog, "windowMenu")->actions()) {
        if (action->text() == text)
            return action;
    }
    QTest::qFail(qPrintable(QStringLiteral("no menu item ") + text), __FILE__, __LINE__);
    return nullptr;
}

}  // namespace

// Run(), exec() and EditParameters() block until their dialog ends, so what a test does meanwhile
// is queued in a ModalDriver beforehand. A step that opens a further dialog must likewise queue
// the answer to it before the click or key, which returns only once that dialog has closed. A
// QVERIFY or QCOMPARE that fails inside a step leaves that step alone; the check of Finished()
// after the run tells whether the queued steps were used up.
class MainDialogTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this after every test function and every data row, so a window left open by a
    // failed step does not meet the steps of the next one.
    void cleanup() { CloseWindowsLeftOpen(); }

    void opensWithItsControls()
    {
        MainDialog dialog;
        ModalDriver driver;
        driver.Then([&](QWidget* window) {
            // The first window the driver meets must be the main dialog itself, not some box shown
            // ahead of it.
            QCOMPARE(window, &dialog);
            QCOMPARE(dialog.windowTitle(), QStringLiteral("Tessaro V1.2"));
            QCOMPARE(Child<QPushButton>(&dialog, "loadImage")->text(), QStringLiteral("Load Image"));
            QVERIFY(Child<QPushButton>(&dialog, "loadImage")->isDefault());
            QCOMPARE(Child<QPushButton>(&dialog, "quit")->text(), QStringLiteral("Quit"));
            QCOMPARE(Child<QPushButton>(&dialog, "advanced")->text(), QStringLiteral("Advanced"));
            QCOMPARE(Child<QCheckBox>(&dialog, "dpi300")->text(), QStringLiteral("300 dpi"));
            QCOMPARE(Child<QCheckBox>(&dialog, "turbo")->text(), QStringLiteral("Turbo"));
            QVERIFY(!Child<QCheckBox>(&dialog, "dpi300")->isChecked());
            QVERIFY(!Child<QCheckBox>(&dialog, "turbo")->isChecked());
            QCOMPARE(Child<QProgressBar>(&dialog, "progress")->value(), 0);
            QCOMPARE(dialog.focusWidget(), Child(&dialog, "loadImage"));
            QVERIFY(!dialog.windowIcon().isNull());

            QStringList order;
            // The name is noted before Tab is pressed, so six rounds over five controls record the
            // starting button twice. The sixth entry shows that the chain wraps round and that
            // nothing else, such as the progress bar, takes the focus.
            for (int i = 0; i < 6; ++i) {
                order << dialog.focusWidget()->objectName();
                QTest::keyClick(dialog.focusWidget(), Qt::Key_Tab);
            }
            QCOMPARE(order, QStringList({"loadImage", "quit", "dpi300", "turbo", "advanced", "loadImage"}));
            // Ends the dialog; without it Run() would not return.
            QTest::keyClick(dialog.focusWidget(), Qt::Key_Escape);
        });
        QCOMPARE(dialog.Run(), int(QDialog::Rejected));
        QVERIFY(driver.Finished());
    }

    // "Load Image" and "Quit" stand side by side, of one size, with
    // "Advanced" beside them; the bar runs below, across the dialog.
    void buttonsSideBySide()
    {
        MainDialog dialog;
        // The dialog is never shown here, so this call is what makes the layout place the controls
        // before their geometry is read.
        dialog.adjustSize();
        const QRect load = Child(&dialog, "loadImage")->geometry();
        const QRect quit = Child(&dialog, "quit")->geometry();
        const QRect advanced = Child(&dialog, "advanced")->geometry();
        // QRect::right() is left + width - 1, so the + 1 asks for buttons that touch with no gap:
        // one at 0 of width 75 has right() 74, and the next must start at 75.
        QCOMPARE(load.right() + 1, quit.left());
        QCOMPARE(load.size(), quit.size());
        QCOMPARE(advanced.size(), quit.size());
        QVERIFY(advanced.left() > quit.right());
        QCOMPARE(advanced.top(), load.top());
        const QRect bar = Child(&dialog, "progress")->geometry();
        QVERIFY(bar.top() > load.bottom());
        QVERIFY(bar.right() >= advanced.right());
        // geometry() is relative to the parent widget, so these comparisons hold only while the
        // controls share one parent.
        QVERIFY(bar.left() <= Child(&dialog, "switches")->geometry().left());
    }

    // Each click flips box and flag; the flag never reads the box back.
    void switchFlagsFollowClicks_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<int>("mouseClicks");
        QTest::addColumn<int>("spaceKeys");
        QTest::newRow("300 dpi once") << "dpi300" << 1 << 0;
        QTest::newRow("300 dpi twice") << "dpi300" << 2 << 0;
        QTest::newRow("300 dpi three times, one by Space") << "dpi300" << 2 << 1;
        QTest::newRow("Turbo once by Space") << "turbo" << 0 << 1;
        QTest::newRow("Turbo four times") << "turbo" << 2 << 2;
    }

    void switchFlagsFollowClicks()
    {
        QFETCH(QString, box);
        QFETCH(int, mouseClicks);
        QFETCH(int, spaceKeys);
        // The box starts off and each click or Space flips it, so an odd sum leaves it on: 2 + 1 =
        // 3 gives on, 2 + 2 = 4 gives off.
        const bool expected = (mouseClicks + spaceKeys) % 2 == 1;

        MainDialog dialog;
        const auto flag = [&] { return box == "dpi300" ? dialog.Settings().dpi300 : dialog.Settings().turbo; };
        // Watched as well, so that a box wired to the wrong flag is noticed.
        const auto otherFlag = [&] { return box == "dpi300" ? dialog.Settings().turbo : dialog.Settings().dpi300; };
        ModalDriver driver;
        driver.Then([&](QWidget*) {
            auto* checkBox = Child<QCheckBox>(&dialog, qPrintable(box));
            for (int i = 0; i < mouseClicks; ++i)
                QTest::mouseClick(checkBox, Qt::LeftButton);
            checkBox->setFocus();
            for (int i = 0; i < spaceKeys; ++i)
                QTest::keyClick(checkBox, Qt::Key_Space);
            QCOMPARE(checkBox->isChecked(), expected);
            QCOMPARE(flag(), expected);
            QCOMPARE(otherFlag(), false);

            // Set without a click, the box no longer matches the flag.
            checkBox->setChecked(!expected);
            // setChecked() emits toggled() but not clicked(). A flag that followed the box's state
            // would change here; one flipped by clicks keeps its value.
            QCOMPARE(flag(), expected);
            dialog.reject();
        });
        dialog.Run();
        QVERIFY(driver.Finished());
    }

    // Quit, Escape, the close box and the window menu's Close end the
    // dialog; while a client holds an object they only hide it, and once it
    // is let go, Quit ends it again.
    void endingOrHiding_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<bool>("held");
        // Gives eight rows, four ways with and without a client. endingOrHiding() compares these
        // strings literally and takes whatever it does not know as the window menu's Close, so a
        // new way needs its own branch there.
        for (const char* way : {"Quit", "Escape", "close box", "window menu Close"}) {
            QTest::addRow("%s", way) << QString::fromLatin1(way) << false;
            QTest::addRow("%s, held by a client", way) << QString::fromLatin1(way) << true;
        }
    }

    void endingOrHiding()
    {
        QFETCH(QString, way);
        QFETCH(bool, held);

        MainDialog dialog;
        dialog.SetHeldByClient(held);
        bool returned = false;
        bool quitOnceLetGo = false;
        ModalDriver driver;
        driver.Then([&](QWidget*) {
            if (way == "Quit")
                QTest::mouseClick(Child(&dialog, "quit"), Qt::LeftButton);
            else if (way == "Escape")
                QTest::keyClick(dialog.focusWidget(), Qt::Key_Escape);
            else if (way == "close box")
                dialog.close();
            else
                MenuItem(dialog, QStringLiteral("&Close\tAlt+F4"))->trigger();
            // Without a client the action above has already ended the dialog, and nothing remains
            // to be done.
            if (!held)
                return;
            // Hidden, yet Run() must not have returned: a plain QDialog::exec() would end when its
            // dialog is hidden.
            QVERIFY(!dialog.isVisible());
            // Later, from the dialog's own run, which must still go on.
            QTimer::singleShot(50, &dialog, [&] {
                // returned is set only after Run() comes back, so finding it false here proves
                // that the timer fired inside that run.
                QVERIFY(!returned);
                // Must come before the click, as Quit would otherwise only hide the dialog again.
                dialog.SetHeldByClient(false);
                quitOnceLetGo = true;
                // The dialog is hidden now, so the button is clicked in code rather than by a
                // mouse event at a position in the window.
                Child<QPushButton>(&dialog, "quit")->click();
            });
        });
        QCOMPARE(dialog.Run(), int(QDialog::Rejected));
        returned = true;
        QVERIFY(driver.Finished());
        QVERIFY(!dialog.isVisible());
        // Had Run() returned on hiding, the timer would not have fired in it and this would still
        // be false in the held rows. In the others the step returned before the timer was set.
        QCOMPARE(quitOnceLetGo, held);
    }

    // The last client letting go ends the dialog, unless a dialog is open
    // over it: then it goes on, and Quit ends it.
    void endForClients_data()
    {
        QTest::addColumn<bool>("aboutBoxOver");
        QTest::newRow("nothing over the dialog") << false;
        QTest::newRow("About box open") << true;
    }

    void endForClients()
    {
        QFETCH(bool, aboutBoxOver);
        MainDialog dialog;
        dialog.SetHeldByClient(true);
        ModalDriver driver;
        driver.Then([&](QWidget*) {
            if (aboutBoxOver) {
                driver.Then([&](QWidget* about) {
                    // Runs while ShowAbout() below is blocking, so the request to end arrives with
                    // the About box on top.
                    dialog.SetHeldByClient(false);
                    dialog.EndForClients();
                    QTest::keyClick(about, Qt::Key_Escape);
                });
                dialog.ShowAbout();
                QVERIFY(dialog.isVisible());
                // No client holds the dialog any more, so Escape ends it instead of hiding it.
                QTest::keyClick(dialog.focusWidget(), Qt::Key_Escape);
                return;
            }
            dialog.SetHeldByClient(false);
            dialog.EndForClients();
            QVERIFY(!dialog.isVisible());
        });
        // The result tells the two endings apart: EndedByClients when the request was carried out,
        // Rejected when it came under the About box and Escape ended the dialog later.
        QCOMPARE(dialog.Run(), aboutBoxOver ? int(QDialog::Rejected) : MainDialog::EndedByClients);
        QVERIFY(driver.Finished());
    }

    // Enter runs the job from "Load Image" and from the check boxes: the
    // input file dialog opens; the main dialog stays open after it.
    void enterPressesTheFocusedOrDefaultButton_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QString>("opens");  // the dialog Enter opens; empty: the main dialog ends
        QTest::newRow("Load Image") << "loadImage"
                                    << "file";
        // A check box does not act on Enter, so the key goes to the dialog's default button, "Load
        // Image".
        QTest::newRow("300 dpi") << "dpi300"
                                 << "file";
        QTest::newRow("Turbo") << "turbo"
                               << "file";
        QTest::newRow("Advanced") << "advanced"
                                  << "Filtering parameters";
        QTest::newRow("Quit") << "quit"
                              << "";
    }

    void enterPressesTheFocusedOrDefaultButton()
    {
        QFETCH(QString, focus);
        QFETCH(QString, opens);

        MainDialog dialog;
        ModalDriver driver;
        bool opened = false;
        driver.Then([&](QWidget*) {
            if (!opens.isEmpty()) {
                driver.Then([&](QWidget* window) {
                    // "file" is a marker for any file dialog, whose title is not checked; other
                    // values are compared with the window title.
                    opened = opens == "file" ? qobject_cast<QFileDialog*>(window) != nullptr
                                             : window->windowTitle() == opens;
                    // Cancels whatever opened, so no input is chosen and no job starts.
                    qobject_cast<QDialog*>(window)->reject();
                });
            }
            QWidget* focused = Child(&dialog, qPrintable(focus));
            focused->setFocus();
            QTest::keyClick(focused, Qt::Key_Return);
            // Enter on Quit has already ended the dialog, so the checks for a dialog still open do
            // not apply.
            if (opens.isEmpty())
                return;
            QVERIFY(opened);
            QVERIFY(dialog.isVisible());
            // Enter pressed on a check box must open the file dialog without also switching the
            // box's flag.
            QVERIFY(!dialog.Settings().dpi300 && !dialog.Settings().turbo);
            dialog.reject();
        });
        QCOMPARE(dialog.Run(), int(QDialog::Rejected));
        QVERIFY(driver.Finished());
    }

    // The window menu: the window commands, then a separator and "About
    // Tessaro...", opened by Alt+Space and by a right click.
    void windowMenu_data()
    {
        QTest::addColumn<bool>("rightClick");
        QTest::newRow("Alt+Space") << false;
        QTest::newRow("right click") << true;
    }

    void windowMenu()
    {
        QFETCH(bool, rightClick);
        MainDialog dialog;
        ModalDriver driver;
        driver.Then([&](QWidget*) {
            auto* menu = Child<QMenu>(&dialog, "windowMenu");
            const QList<QAction*> items = menu->actions();
            QStringList texts;
            for (QAction* item : items)
                texts << (item->isSeparator() ? QStringLiteral("-") : item->text());
            // A dash stands for a separator. The positions matter further down, where the items
            // are checked by index: 0 is Restore and 4 is Maximize.
            QCOMPARE(texts, QStringList({"&Restore", "&Move", "&Size", "Mi&nimize", "Ma&ximize", "-", "&Close\tAlt+F4",
                                         "-", "&About Tessaro..."}));

            // Sent to the window handle rather than to a widget, so that Qt finds the widget under
            // the point and makes the context menu event itself. The point lies near the lower
            // left corner: in a dialog 100 high it is (5, 97).
            if (rightClick)
                QTest::mouseClick(dialog.windowHandle(), Qt::RightButton, {}, QPoint(5, dialog.height() - 3));
            else
                QTest::keyClick(dialog.focusWidget(), Qt::Key_Space, Qt::AltModifier);
            // The menu may show only after further events, so this keeps processing them until it
            // is visible or the wait runs out.
            QTRY_VERIFY(menu->isVisible());
            QVERIFY(!items[0]->isEnabled());  // Restore, not minimised
            QVERIFY(items[1]->isEnabled());   // Move
            QVERIFY(!items[2]->isEnabled());  // Size: a fixed size
            QVERIFY(items[3]->isEnabled());   // Minimize
            QVERIFY(!items[4]->isEnabled());  // Maximize
            // Queued before the trigger, which returns only when the About box has closed.
            driver.Then(CloseAboutBox);
            items.last()->trigger();
            menu->hide();
            dialog.reject();
        });
        dialog.Run();
        QVERIFY(driver.Finished());
        // The menu was open too but does not count as a window the driver answers; only the two
        // dialogs are listed, in the order they came.
        QCOMPARE(driver.seen, QStringList({"Tessaro V1.2", "About Tessaro"}));
    }

    // What the window menu's items do.
    void windowMenuItems_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("effect");
        QTest::newRow("About") << "&About Tessaro..."
                               << "about";
        QTest::newRow("Minimize") << "Mi&nimize"
                                  << "minimised";
        QTest::newRow("Close") << "&Close\tAlt+F4"
                               << "ended";
    }

    void windowMenuItems()
    {
        QFETCH(QString, item);
        QFETCH(QString, effect);
        MainDialog dialog;
        ModalDriver driver;
        driver.Then([&](QWidget*) {
            if (effect == "about")
                driver.Then(CloseAboutBox);
            MenuItem(dialog, item)->trigger();
            // Minimising may take some events to arrive, hence the retry. For the other items the
            // expected value is false.
            QTRY_COMPARE(dialog.isMinimized(), effect == "minimised");
            // A minimised dialog still counts as visible in Qt, so only Close makes this false.
            QCOMPARE(dialog.isVisible(), effect != "ended");
            if (effect == "ended")
                return;
            dialog.showNormal();
            dialog.reject();
        });
        QCOMPARE(dialog.Run(), int(QDialog::Rejected));
        QVERIFY(driver.Finished());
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
        AboutDialog about;
        ModalDriver driver;
        driver.Then([&](QWidget*) {
            // A null pixmap would mean that the label is there but its picture was not loaded.
            QVERIFY(!Child<QLabel>(&about, "icon")->pixmap().isNull());
            if (way == "OK")
                QTest::mouseClick(Child<QDialogButtonBox>(&about, "buttons")->button(QDialogButtonBox::Ok),
                                  Qt::LeftButton);
            else if (way == "Enter")
                QTest::keyClick(about.focusWidget(), Qt::Key_Return);
            else if (way == "Escape")
                QTest::keyClick(about.focusWidget(), Qt::Key_Escape);
            else
                about.close();
        });
        // The || binds before the ?:, so OK and Enter both expect Accepted, while Escape and the
        // close box expect Rejected.
        const int expected = way == "OK" || way == "Enter" ? QDialog::Accepted : QDialog::Rejected;
        QCOMPARE(about.exec(), expected);
        QVERIFY(driver.Finished());
    }

    // "Advanced" takes what the parameters dialog holds, however it closed.
    void advancedTakesHeldValues_data()
    {
        // Words that advancedTakesHeldValues() looks for with contains(). Their order in the
        // string has no effect: the code goes through defaults, typing, apply, escape and close in
        // that order.
        QTest::addColumn<QString>("steps");
        QTest::addColumn<Held>("params");  // the dialog's parameters afterwards; they start as 11, 22, 33, 44
        QTest::newRow("Escape") << "escape" << Held{11, 22, 33, 44};
        // The Defaults button changes the held values at once, so they survive Escape without
        // Apply.
        QTest::newRow("Defaults, Escape") << "defaults escape" << Held{170, 80, 5, 8};
        QTest::newRow("threshold 7 typed, Escape") << "type escape" << Held{11, 22, 33, 44};
        QTest::newRow("threshold 7 typed, close box") << "type close" << Held{11, 22, 33, 44};
        QTest::newRow("threshold 7 applied") << "type apply" << Held{11, 22, 7, 44};
        // Apply takes 300 into the held values even though a box refuses it, and the dialog stays
        // open. Escape then leaves 300 in place, unlike the 7 that was typed and never applied.
        QTest::newRow("threshold 300 refused, Escape") << "type300 apply escape" << Held{11, 22, 300, 44};
    }

    void advancedTakesHeldValues()
    {
        QFETCH(QString, steps);
        QFETCH(Held, params);
        MainDialog dialog;
        ModalDriver driver;
        // First 11, 22, 33, 44 are applied.
        driver.Then([](QWidget* window) {
            const char* names[] = {"lumaCenter", "lumaExtent", "varianceThreshold", "varianceExtent"};
            // Gives 11, 22, 33 and 44 for i from 0 to 3, in the order HeldParameters() lists them.
            for (int i = 0; i < 4; ++i)
                Child<QLineEdit>(window, names[i])->setText(QString::number(11 * (i + 1)));
            QTest::mouseClick(Child(window, "apply"), Qt::LeftButton);
        });
        dialog.EditParameters();
        // The second opening thus starts from values that differ from the defaults, so keeping
        // them and resetting them give different results.
        QCOMPARE(HeldParameters(dialog), Held({11, 22, 33, 44}));

        driver.Then([&](QWidget* window) {
            auto* parameters = qobject_cast<ParametersDialog*>(window);
            QVERIFY(parameters);
            auto* threshold = Child<QLineEdit>(window, "varianceThreshold");
            if (steps.contains("defaults"))
                QTest::mouseClick(Child(window, "defaults"), Qt::LeftButton);
            // Must be tested before "type", which "type300" also contains; the other way round, 7
            // would be entered.
            if (steps.contains("type300"))
                threshold->setText("300");
            else if (steps.contains("type"))
                threshold->setText("7");
            if (steps.contains("apply")) {
                // The refusal comes in a box of its own that blocks the click on Apply, so its
                // answer is queued first. Only the row with 300 expects one; in the row with 7 a
                // step queued here would stay unused and Finished() would fail.
                if (steps.contains("300"))
                    driver.Then([](QWidget* box) { qobject_cast<QDialog*>(box)->accept(); });
                QTest::mouseClick(Child(window, "apply"), Qt::LeftButton);
            }
            if (steps.contains("escape"))
                QTest::keyClick(parameters->focusWidget(), Qt::Key_Escape);
            if (steps.contains("close"))
                parameters->close();
        });
        dialog.EditParameters();
        QVERIFY(driver.Finished());
        QCOMPARE(HeldParameters(dialog), params);
    }
};

// Supplies main() with a QApplication and runs the private slots. The .moc include after it is
// needed because a class with Q_OBJECT is defined in this source file rather than in a header.
QTEST_MAIN(MainDialogTest)
#include "MainDialogTest.moc"
