// The "Filtering parameters" dialog: what "Apply" takes from the fields and
// what it refuses, "Defaults", Escape, and the keys of the dialog.
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <climits>

#include "filter/FilterParams.h"
#include "res/Resource.h"
#include "tests/ui/ModalDriver.h"
#include "ui/ParametersEdit.h"

namespace {

using Held = QList<int>;

// Distinct in-range values that differ from the 170, 80, 5, 8 of "Defaults", so a comparison can
// tell a kept value from a taken, swapped or default one.
constexpr FilterParameters StartValues{11, 22, 33, 44};
// Control ids in the order of HeldValues() and of the texts and held columns; saveExchange() also
// turns a failing id back into an index through this array.
const int FieldIds[4] = {IDC_LUMA_CENTER, IDC_LUMA_EXTENT, IDC_VARIANCE_THRESHOLD, IDC_VARIANCE_EXTENT};

const QString NotAnInteger = QStringLiteral("Please enter an integer.");
const QString LumaRange = QStringLiteral("Please enter an integer between -1000 and 1000.");
const QString VarianceRange = QStringLiteral("Please enter an integer between 0 and 255.");

Held HeldValues(const CParametersEdit& dialog)
{
    // Reads the members that "Apply" and "Defaults" change, not the field texts, so the two can be
    // checked apart.
    return {dialog.m_nLumaCenter, dialog.m_nLumaExtent, dialog.m_nVarianceThreshold, dialog.m_nVarianceExtent};
}

QStringList FieldTexts(const CParametersEdit& dialog)
{
    QStringList texts;
    for (int id : FieldIds)
        texts << dialog.ControlAs<QLineEdit>(id)->text();
    return texts;
}

void SetFieldTexts(CParametersEdit& dialog, const QStringList& texts)
{
    // setText() is not held to the digits that typing accepts, so signs, letters and blanks can be
    // given to "Apply". The list needs four texts.
    for (int i = 0; i < 4; ++i)
        dialog.ControlAs<QLineEdit>(FieldIds[i])->setText(texts[i]);
}

// Reads the warning box, checks it is the tool's kind, and presses OK.
std::function<void(QWidget*)> AnswerWarning(QStringList& messages)
{
    // The reference to messages must stay valid until the box has been answered. A failed check
    // here returns from the lambda alone; ModalDriver then ends the box that is still open.
    return [&messages](QWidget* window) {
        auto* box = qobject_cast<QMessageBox*>(window);
        QVERIFY(box);
        messages << box->text();
        QCOMPARE(box->icon(), QMessageBox::Warning);
        QCOMPARE(box->buttons().size(), 1);
        QCOMPARE(box->windowTitle(), QStringLiteral("ui_parameters_tests"));
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    };
}

}  // namespace

// Each test builds its own dialog and ModalDriver, queues the action before DoModal() and checks
// Finished() after it. The order matters: DoModal() returns when the dialog has ended, and the
// action that ends it runs from the event loop in between.
class ParametersEditTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup()
    {
        // The titles are taken before the windows are closed and checked after, since a failed
        // QVERIFY2 leaves the function. That way a failing test does not leave windows for the
        // next one.
        const QStringList left = VisibleTopLevels();
        CloseAllTopLevels();
        QVERIFY2(left.isEmpty(), qPrintable(left.join(u'\n')));
    }

    void opensShowingHeldValues()
    {
        CParametersEdit dialog(StartValues);
        QCOMPARE(HeldValues(dialog), Held({11, 22, 33, 44}));
        ModalDriver driver;
        driver.Then([&](QWidget* window) {
            QCOMPARE(window, &dialog);
            QCOMPARE(dialog.windowTitle(), QStringLiteral("Filtering parameters"));
            QCOMPARE(FieldTexts(dialog), QStringList({"11", "22", "33", "44"}));
            QCOMPARE(dialog.focusWidget(), dialog.Control(IDC_LUMA_CENTER));
            QTest::keyClick(dialog.focusWidget(), Qt::Key_Escape);
        });
        QCOMPARE(dialog.DoModal(), IDCANCEL);
        QVERIFY(driver.Finished());
    }

    // Out-of-range values held by the dialog are shown as they are.
    void loadShowsOutOfRangeValues()
    {
        // All but -7, a valid luma extent, are outside the ranges named above. They must appear
        // unchanged; INT_MIN also checks the longest text an int can give.
        CParametersEdit dialog({5000, -7, 300, INT_MIN});
        ModalDriver driver;
        driver.Then([&](QWidget*) {
            QCOMPARE(FieldTexts(dialog), QStringList({"5000", "-7", "300", "-2147483648"}));
            dialog.OnCancel();
        });
        dialog.DoModal();
        QVERIFY(driver.Finished());
    }

    void saveExchange_data()
    {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("message");  // empty: all four fields pass
        // Rows that pass give 0, which saveExchange() never looks up because its action returns
        // first.
        QTest::addColumn<int>("failingField");
        QTest::addColumn<Held>("held");

        const QString blanks31(31, u' ');
        // The start values are 11, 22, 33, 44.
        QTest::newRow("plain values") << QStringList{"170", "80", "5", "8"} << "" << 0 << Held{170, 80, 5, 8};
        QTest::newRow("blanks and tabs around")
            << QStringList{" \t-12 ", "\t7\t", "  0", "9  "} << "" << 0 << Held{-12, 7, 0, 9};
        QTest::newRow("plus sign") << QStringList{"+25", "30", "+1", "2"} << "" << 0 << Held{25, 30, 1, 2};
        // Unsigned zeros pass whatever their length here, unlike "-0", "+0" and "-00" below.
        QTest::newRow("zero and zeros") << QStringList{"0", "00", "0", "000"} << "" << 0 << Held{0, 0, 0, 0};
        QTest::newRow("bounds pass") << QStringList{"-1000", "1000", "0", "255"} << "" << 0
                                     << Held{-1000, 1000, 0, 255};
        // The text is cut after 31 characters: 2 digits and 29 blanks fit, while "x" is the 32nd
        // and goes unseen.
        QTest::newRow("text past 31 characters is not read")
            << QStringList{"12" + QString(29, u' ') + "x", "2", "3", "4"} << "" << 0 << Held{12, 2, 3, 4};

        // Refused as text, so 11 is not overwritten, whereas a number out of range is stored.
        QTest::newRow("minus zero") << QStringList{"-0", "2", "3", "4"} << NotAnInteger << IDC_LUMA_CENTER
                                    << Held{11, 22, 33, 44};
        // The fields are taken in order and stored one at a time: the 1 is in, the refused "+0"
        // leaves 22, and 33 and 44 are not reached.
        QTest::newRow("plus zero") << QStringList{"1", "+0", "3", "4"} << NotAnInteger << IDC_LUMA_EXTENT
                                   << Held{1, 22, 33, 44};
        QTest::newRow("minus zeros") << QStringList{"1", "2", "-00", "4"} << NotAnInteger << IDC_VARIANCE_THRESHOLD
                                     << Held{1, 2, 33, 44};
        QTest::newRow("letter after digits")
            << QStringList{"1", "2", "3", "4x"} << NotAnInteger << IDC_VARIANCE_EXTENT << Held{1, 2, 3, 44};
        QTest::newRow("letters") << QStringList{"abc", "2", "3", "4"} << NotAnInteger << IDC_LUMA_CENTER
                                 << Held{11, 22, 33, 44};
        QTest::newRow("blank inside") << QStringList{"1 2", "2", "3", "4"} << NotAnInteger << IDC_LUMA_CENTER
                                      << Held{11, 22, 33, 44};
        QTest::newRow("hexadecimal") << QStringList{"0x10", "2", "3", "4"} << NotAnInteger << IDC_LUMA_CENTER
                                     << Held{11, 22, 33, 44};
        QTest::newRow("sign alone") << QStringList{"1", "-", "3", "4"} << NotAnInteger << IDC_LUMA_EXTENT
                                    << Held{1, 22, 33, 44};
        QTest::newRow("empty") << QStringList{"", "2", "3", "4"} << NotAnInteger << IDC_LUMA_CENTER
                               << Held{11, 22, 33, 44};
        QTest::newRow("blanks only") << QStringList{"1", " \t ", "3", "4"} << NotAnInteger << IDC_LUMA_EXTENT
                                     << Held{1, 22, 33, 44};
        // After 31 blanks the 5 is cut off, which leaves a blank text and so the integer message.
        QTest::newRow("number past 31 characters")
            << QStringList{blanks31 + "5", "2", "3", "4"} << NotAnInteger << IDC_LUMA_CENTER << Held{11, 22, 33, 44};

        // Numbers that do not fit an int are clamped to INT_MAX or INT_MIN and stored, then fail
        // the range check, so the range message appears and not the integer one.
        QTest::newRow("overflow to the largest")
            << QStringList{"99999999999", "2", "3", "4"} << LumaRange << IDC_LUMA_CENTER << Held{INT_MAX, 22, 33, 44};
        QTest::newRow("overflow to the smallest")
            << QStringList{"1", "-99999999999", "3", "4"} << LumaRange << IDC_LUMA_EXTENT << Held{1, INT_MIN, 33, 44};
        // INT_MAX + 1 is clamped to INT_MAX; wrapping round would give a negative number instead.
        QTest::newRow("one past 32 bits") << QStringList{"1", "2", "2147483648", "4"} << VarianceRange
                                          << IDC_VARIANCE_THRESHOLD << Held{1, 2, INT_MAX, 44};
        QTest::newRow("center one above")
            << QStringList{"1001", "2", "3", "4"} << LumaRange << IDC_LUMA_CENTER << Held{1001, 22, 33, 44};
        QTest::newRow("center one below")
            << QStringList{"-1001", "2", "3", "4"} << LumaRange << IDC_LUMA_CENTER << Held{-1001, 22, 33, 44};
        QTest::newRow("luma extent one above")
            << QStringList{"1", "1001", "3", "4"} << LumaRange << IDC_LUMA_EXTENT << Held{1, 1001, 33, 44};
        QTest::newRow("threshold one above")
            << QStringList{"1", "2", "256", "4"} << VarianceRange << IDC_VARIANCE_THRESHOLD << Held{1, 2, 256, 44};
        QTest::newRow("threshold one below")
            << QStringList{"1", "2", "-1", "4"} << VarianceRange << IDC_VARIANCE_THRESHOLD << Held{1, 2, -1, 44};
        QTest::newRow("variance extent one above")
            << QStringList{"1", "2", "3", "256"} << VarianceRange << IDC_VARIANCE_EXTENT << Held{1, 2, 3, 256};

        QTest::newRow("first failure stops the exchange")
            << QStringList{"x", "2", "300", "4"} << NotAnInteger << IDC_LUMA_CENTER << Held{11, 22, 33, 44};
        // 5 and 6 are accepted, 300 is stored but refused, and the fourth field's "x" is never
        // read, leaving 44.
        QTest::newRow("fields before the failure are taken")
            << QStringList{"5", "6", "300", "x"} << VarianceRange << IDC_VARIANCE_THRESHOLD << Held{5, 6, 300, 44};
    }

    // "Apply" with the fields as given: at most one message, for the first
    // failing field, which then has the focus and its text selected.
    void saveExchange()
    {
        QFETCH(QStringList, texts);
        QFETCH(QString, message);
        QFETCH(int, failingField);
        QFETCH(Held, held);

        CParametersEdit dialog(StartValues);
        ModalDriver driver;
        QStringList messages;
        driver.Then([&](QWidget*) {
            SetFieldTexts(dialog, texts);
            // The action for the box must be waiting before the click, which opens the box and
            // returns once it is answered. On rows that pass, any box would be reported as
            // unexpected.
            if (!message.isEmpty())
                driver.Then(AnswerWarning(messages));
            QTest::mouseClick(dialog.Control(IDOK), Qt::LeftButton);
            if (message.isEmpty()) {
                QVERIFY(!dialog.isVisible());
                return;
            }
            QVERIFY(dialog.isVisible());
            auto* field = dialog.ControlAs<QLineEdit>(failingField);
            QCOMPARE(dialog.focusWidget(), field);
            QCOMPARE(field->selectedText(), field->text());
            // The id's position in FieldIds is the index of its text: IDC_VARIANCE_THRESHOLD gives
            // 2. An id outside the array would give 4, one past the last text, so rows with a
            // message must name one of the four.
            QCOMPARE(field->text(), texts[int(std::find(FieldIds, FieldIds + 4, failingField) - FieldIds)]);
            // Escape gives IDCANCEL without taking back the values stored by the refused "Apply".
            QTest::keyClick(field, Qt::Key_Escape);
        });
        const int result = dialog.DoModal();

        QVERIFY(driver.Finished());
        QCOMPARE(messages, message.isEmpty() ? QStringList() : QStringList{message});
        QCOMPARE(result, message.isEmpty() ? IDOK : IDCANCEL);
        QCOMPARE(HeldValues(dialog), held);
    }

    void defaultsShowsAndHoldsStartValues()
    {
        CParametersEdit dialog(StartValues);
        ModalDriver driver;
        driver.Then([&](QWidget*) {
            // The first three are texts that "Apply" would refuse, to show that "Defaults"
            // replaces them without a check.
            SetFieldTexts(dialog, {"x", "", "999", "7"});
            QTest::mouseClick(dialog.Control(IDC_DEFAULTS), Qt::LeftButton);
            QCOMPARE(FieldTexts(dialog), QStringList({"170", "80", "5", "8"}));
            QTest::keyClick(dialog.Control(IDC_DEFAULTS), Qt::Key_Escape);
        });
        QCOMPARE(dialog.DoModal(), IDCANCEL);
        QVERIFY(driver.Finished());
        // The default values are held as soon as "Defaults" is pressed; Escape does not restore
        // the start values.
        QCOMPARE(HeldValues(dialog), Held({170, 80, 5, 8}));
    }

    // Text typed but never applied is dropped by Escape and the close box.
    void cancelKeepsHeldValues_data()
    {
        QTest::addColumn<bool>("closeBox");
        QTest::newRow("Escape") << false;
        QTest::newRow("close box") << true;
    }

    void cancelKeepsHeldValues()
    {
        QFETCH(bool, closeBox);
        CParametersEdit dialog(StartValues);
        ModalDriver driver;
        driver.Then([&](QWidget*) {
            auto* threshold = dialog.ControlAs<QLineEdit>(IDC_VARIANCE_THRESHOLD);
            threshold->setFocus();
            // Lets the typed "7" replace the 33 as a whole; without the selection it would be
            // added to it.
            threshold->selectAll();
            QTest::keyClicks(threshold, "7");
            QCOMPARE(threshold->text(), QStringLiteral("7"));
            if (closeBox)
                dialog.close();
            else
                QTest::keyClick(threshold, Qt::Key_Escape);
        });
        QCOMPARE(dialog.DoModal(), IDCANCEL);
        QVERIFY(driver.Finished());
        QCOMPARE(HeldValues(dialog), Held({11, 22, 33, 44}));
    }

    // Enter in a field applies; on "Defaults" it presses "Defaults".
    void enterKey()
    {
        CParametersEdit dialog(StartValues);
        ModalDriver driver;
        driver.Then([&](QWidget*) {
            SetFieldTexts(dialog, {"1", "2", "3", "4"});
            dialog.Control(IDC_DEFAULTS)->setFocus();
            QTest::keyClick(dialog.Control(IDC_DEFAULTS), Qt::Key_Return);
            QVERIFY(dialog.isVisible());
            QCOMPARE(FieldTexts(dialog), QStringList({"170", "80", "5", "8"}));

            // Makes the last value differ from the default 8, so the held 9 can have come only
            // from Enter taking the fields.
            dialog.ControlAs<QLineEdit>(IDC_VARIANCE_EXTENT)->setText("9");
            dialog.Control(IDC_LUMA_EXTENT)->setFocus();
            QTest::keyClick(dialog.Control(IDC_LUMA_EXTENT), Qt::Key_Return);
        });
        QCOMPARE(dialog.DoModal(), IDOK);
        QVERIFY(driver.Finished());
        QCOMPARE(HeldValues(dialog), Held({170, 80, 5, 9}));
    }

    // Typing gives digits only; a negative value cannot be typed.
    void typingAcceptsDigitsOnly()
    {
        CParametersEdit dialog(StartValues);
        ModalDriver driver;
        driver.Then([&](QWidget*) {
            auto* center = dialog.ControlAs<QLineEdit>(IDC_LUMA_CENTER);
            center->clear();
            // Of the eight characters typed just 1, 2 and 3 are kept.
            QTest::keyClicks(center, "-1a2 +3.");
            QCOMPARE(center->text(), QStringLiteral("123"));
            QTest::keyClick(center, Qt::Key_Backspace);
            QCOMPARE(center->text(), QStringLiteral("12"));
            dialog.OnCancel();
        });
        dialog.DoModal();
        QVERIFY(driver.Finished());
    }

    void tabOrderFollowsTemplate()
    {
        CParametersEdit dialog(StartValues);
        ModalDriver driver;
        QList<int> order;
        driver.Then([&](QWidget*) {
            // The id is noted before Tab is pressed, so the list starts with the control focused
            // on opening, and six steps cover the six controls once.
            for (int i = 0; i < 6; ++i) {
                order << dialog.focusWidget()->property("controlId").toInt();
                QTest::keyClick(dialog.focusWidget(), Qt::Key_Tab);
            }
            dialog.OnCancel();
        });
        dialog.DoModal();
        QVERIFY(driver.Finished());
        QCOMPARE(order, QList<int>({IDC_LUMA_CENTER, IDC_LUMA_EXTENT, IDC_VARIANCE_THRESHOLD, IDC_VARIANCE_EXTENT,
                                    IDC_DEFAULTS, IDOK}));
    }
};

// The macro supplies main(). The .moc include has to come after the class because Q_OBJECT is used
// in a .cpp file.
QTEST_MAIN(ParametersEditTest)
#include "ParametersEditTest.moc"
