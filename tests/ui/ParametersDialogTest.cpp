// The "Filtering parameters" dialog: what "Apply" takes from the fields and
// what it refuses, "Defaults", Escape, and the keys of the dialog.
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <climits>

#include "filter/FilterParams.h"
#include "tests/ui/ModalDriver.h"
#include "ui/ParametersDialog.h"

namespace {

using Held = QList<int>;

// Four different values, none equal to the 170, 80, 5, 8 that "Defaults" sets, so a swapped field
// or a value wrongly kept shows up in a comparison. All lie within the accepted ranges.
constexpr FilterParameters StartValues{11, 22, 33, 44};
// Object names of the fields. The order is shared by HeldValues(), the texts and held columns of
// saveExchange_data() and the start of the expected tab order, so it cannot change in one place
// alone.
const QStringList FieldNames{"lumaCenter", "lumaExtent", "varianceThreshold", "varianceExtent"};

const QString NotAnInteger = QStringLiteral("Please enter an integer.");
const QString LumaRange = QStringLiteral("Please enter an integer between -1000 and 1000.");
const QString VarianceRange = QStringLiteral("Please enter an integer between 0 and 255.");

Held HeldValues(const ParametersDialog& dialog)
{
    const FilterParameters& p = dialog.Parameters();
    return {p.lumaCenter, p.lumaExtent, p.varianceThreshold, p.varianceExtent};
}

QWidget* Child(const QWidget& dialog, const QString& name)
{
    return dialog.findChild<QWidget*>(name);
}

QLineEdit* Field(const ParametersDialog& dialog, const QString& name)
{
    return dialog.findChild<QLineEdit*>(name);
}

QStringList FieldTexts(const ParametersDialog& dialog)
{
    QStringList texts;
    for (const QString& name : FieldNames)
        texts << Field(dialog, name)->text();
    return texts;
}

void SetFieldTexts(ParametersDialog& dialog, const QStringList& texts)
{
    // setText() puts in text that typing would drop, such as "-12" or "abc", which is how those
    // texts reach "Apply". The list needs four texts, in the order of FieldNames.
    for (int i = 0; i < 4; ++i)
        Field(dialog, FieldNames[i])->setText(texts[i]);
}

// Reads the warning box, checks it is the tool's kind, and presses OK.
std::function<void(QWidget*)> AnswerWarning(QStringList& messages)
{
    // Holds messages by reference, so the list must outlive the dialog's run. A failed check
    // returns from this lambda only and leaves the box open; ModalDriver then sees the failed test
    // and ends the dialogs.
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

// The tests that open the dialog queue an action with Then() before exec(), since exec() blocks
// and the action runs inside its event loop. After exec() they check Finished(), which is false if
// the action was never taken or the watchdog fired.
class ParametersDialogTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this after each test function and each data row, so a window left shown is
    // charged to the row that left it.
    void cleanup() { CloseWindowsLeftOpen(); }

    void opensShowingHeldValues()
    {
        ParametersDialog dialog(StartValues);
        QCOMPARE(HeldValues(dialog), Held({11, 22, 33, 44}));
        ModalDriver driver;
        driver.Then([&](QWidget* window) {
            QCOMPARE(window, &dialog);
            QCOMPARE(dialog.windowTitle(), QStringLiteral("Filtering parameters"));
            QCOMPARE(FieldTexts(dialog), QStringList({"11", "22", "33", "44"}));
            QCOMPARE(dialog.focusWidget(), Field(dialog, "lumaCenter"));
            QTest::keyClick(dialog.focusWidget(), Qt::Key_Escape);
        });
        QCOMPARE(dialog.exec(), int(QDialog::Rejected));
        QVERIFY(driver.Finished());
    }

    // Out-of-range values held by the dialog are shown as they are.
    void loadShowsOutOfRangeValues()
    {
        // 5000 and 300 are above the limits of 1000 and 255, and INT_MIN is below 0; -7 is valid
        // for a luma extent. The range check belongs to "Apply", so loading does not clamp them.
        ParametersDialog dialog({5000, -7, 300, INT_MIN});
        ModalDriver driver;
        driver.Then([&](QWidget*) {
            QCOMPARE(FieldTexts(dialog), QStringList({"5000", "-7", "300", "-2147483648"}));
            dialog.reject();
        });
        dialog.exec();
        QVERIFY(driver.Finished());
    }

    void saveExchange_data()
    {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("message");  // empty: all four fields pass
        QTest::addColumn<QString>("failingField");
        QTest::addColumn<Held>("held");

        const QString blanks31(31, u' ');
        // The start values are 11, 22, 33, 44.
        QTest::newRow("plain values") << QStringList{"170", "80", "5", "8"} << ""
                                      << "" << Held{170, 80, 5, 8};
        QTest::newRow("blanks and tabs around") << QStringList{" \t-12 ", "\t7\t", "  0", "9  "} << ""
                                                << "" << Held{-12, 7, 0, 9};
        QTest::newRow("plus sign") << QStringList{"+25", "30", "+1", "2"} << ""
                                   << "" << Held{25, 30, 1, 2};
        QTest::newRow("zero and zeros") << QStringList{"0", "00", "0", "000"} << ""
                                        << "" << Held{0, 0, 0, 0};
        // The limits are inclusive: -1000 and 1000 for the luma fields, 0 and 255 for the variance
        // fields.
        QTest::newRow("bounds pass") << QStringList{"-1000", "1000", "0", "255"} << ""
                                     << "" << Held{-1000, 1000, 0, 255};
        // "12" and 29 blanks fill the 31 characters that are read; the "x" is the 32nd and is cut
        // off, so what remains is 12 with trailing blanks.
        QTest::newRow("text past 31 characters is not read")
            << QStringList{"12" + QString(29, u' ') + "x", "2", "3", "4"} << ""
            << "" << Held{12, 2, 3, 4};

        // A text that is no integer leaves its field's held value alone: 11 stays, and the later
        // fields are not taken either.
        QTest::newRow("minus zero") << QStringList{"-0", "2", "3", "4"} << NotAnInteger << "lumaCenter"
                                    << Held{11, 22, 33, 44};
        QTest::newRow("plus zero") << QStringList{"1", "+0", "3", "4"} << NotAnInteger << "lumaExtent"
                                   << Held{1, 22, 33, 44};
        QTest::newRow("minus zeros") << QStringList{"1", "2", "-00", "4"} << NotAnInteger << "varianceThreshold"
                                     << Held{1, 2, 33, 44};
        QTest::newRow("letter after digits")
            << QStringList{"1", "2", "3", "4x"} << NotAnInteger << "varianceExtent" << Held{1, 2, 3, 44};
        QTest::newRow("letters") << QStringList{"abc", "2", "3", "4"} << NotAnInteger << "lumaCenter"
                                 << Held{11, 22, 33, 44};
        QTest::newRow("blank inside") << QStringList{"1 2", "2", "3", "4"} << NotAnInteger << "lumaCenter"
                                      << Held{11, 22, 33, 44};
        QTest::newRow("hexadecimal") << QStringList{"0x10", "2", "3", "4"} << NotAnInteger << "lumaCenter"
                                     << Held{11, 22, 33, 44};
        QTest::newRow("sign alone") << QStringList{"1", "-", "3", "4"} << NotAnInteger << "lumaExtent"
                                    << Held{1, 22, 33, 44};
        QTest::newRow("empty") << QStringList{"", "2", "3", "4"} << NotAnInteger << "lumaCenter"
                               << Held{11, 22, 33, 44};
        QTest::newRow("blanks only") << QStringList{"1", " \t ", "3", "4"} << NotAnInteger << "lumaExtent"
                                     << Held{1, 22, 33, 44};
        // The 5 is the 32nd character, so just the 31 blanks are read and the field counts as
        // blank.
        QTest::newRow("number past 31 characters")
            << QStringList{blanks31 + "5", "2", "3", "4"} << NotAnInteger << "lumaCenter" << Held{11, 22, 33, 44};

        // A number beyond int is clamped, not refused as text: 99999999999 becomes INT_MAX. It is
        // stored before the range check, so the dialog holds INT_MAX although the message rejects
        // it.
        QTest::newRow("overflow to the largest")
            << QStringList{"99999999999", "2", "3", "4"} << LumaRange << "lumaCenter" << Held{INT_MAX, 22, 33, 44};
        QTest::newRow("overflow to the smallest")
            << QStringList{"1", "-99999999999", "3", "4"} << LumaRange << "lumaExtent" << Held{1, INT_MIN, 33, 44};
        QTest::newRow("one past 32 bits") << QStringList{"1", "2", "2147483648", "4"} << VarianceRange
                                          << "varianceThreshold" << Held{1, 2, INT_MAX, 44};
        // 1001 is held despite the warning: the range check reports a value but does not restore
        // the old 11.
        QTest::newRow("center one above")
            << QStringList{"1001", "2", "3", "4"} << LumaRange << "lumaCenter" << Held{1001, 22, 33, 44};
        QTest::newRow("center one below")
            << QStringList{"-1001", "2", "3", "4"} << LumaRange << "lumaCenter" << Held{-1001, 22, 33, 44};
        QTest::newRow("luma extent one above")
            << QStringList{"1", "1001", "3", "4"} << LumaRange << "lumaExtent" << Held{1, 1001, 33, 44};
        QTest::newRow("threshold one above")
            << QStringList{"1", "2", "256", "4"} << VarianceRange << "varianceThreshold" << Held{1, 2, 256, 44};
        QTest::newRow("threshold one below")
            << QStringList{"1", "2", "-1", "4"} << VarianceRange << "varianceThreshold" << Held{1, 2, -1, 44};
        QTest::newRow("variance extent one above")
            << QStringList{"1", "2", "3", "256"} << VarianceRange << "varianceExtent" << Held{1, 2, 3, 256};

        // The 300 in the third field would fail too, but "x" ends the exchange first, so a single
        // message appears and nothing is stored.
        QTest::newRow("first failure stops the exchange")
            << QStringList{"x", "2", "300", "4"} << NotAnInteger << "lumaCenter" << Held{11, 22, 33, 44};
        // 5 and 6 pass, 300 is stored and then refused, and "x" is never reached, so 44 stays and
        // no integer message follows.
        QTest::newRow("fields before the failure are taken")
            << QStringList{"5", "6", "300", "x"} << VarianceRange << "varianceThreshold" << Held{5, 6, 300, 44};
    }

    // "Apply" with the fields as given: at most one message, for the first
    // failing field, which then has the focus and its text selected.
    void saveExchange()
    {
        QFETCH(QStringList, texts);
        QFETCH(QString, message);
        QFETCH(QString, failingField);
        QFETCH(Held, held);

        ParametersDialog dialog(StartValues);
        ModalDriver driver;
        QStringList messages;
        driver.Then([&](QWidget*) {
            SetFieldTexts(dialog, texts);
            // Queued before the click, because the box opens during the click; with no action
            // waiting, ModalDriver would report it as unexpected. For rows that pass nothing is
            // queued, so a stray box fails the test.
            if (!message.isEmpty())
                driver.Then(AnswerWarning(messages));
            QTest::mouseClick(Child(dialog, "apply"), Qt::LeftButton);
            if (message.isEmpty()) {
                QVERIFY(!dialog.isVisible());
                return;
            }
            QVERIFY(dialog.isVisible());
            QLineEdit* field = Field(dialog, failingField);
            QCOMPARE(dialog.focusWidget(), field);
            QCOMPARE(field->selectedText(), field->text());
            // The refused text stays as entered, with its blanks or overlong digits, and is not
            // rewritten from the held value.
            QCOMPARE(field->text(), texts[FieldNames.indexOf(failingField)]);
            // Escape ends exec() with Rejected but does not undo what the refused "Apply" stored,
            // as the last comparison with held shows.
            QTest::keyClick(field, Qt::Key_Escape);
        });
        const int result = dialog.exec();

        QVERIFY(driver.Finished());
        QCOMPARE(messages, message.isEmpty() ? QStringList() : QStringList{message});
        QCOMPARE(result, message.isEmpty() ? QDialog::Accepted : QDialog::Rejected);
        QCOMPARE(HeldValues(dialog), held);
    }

    void defaultsShowsAndHoldsStartValues()
    {
        ParametersDialog dialog(StartValues);
        ModalDriver driver;
        driver.Then([&](QWidget*) {
            // "x", an empty text and 999 would each be refused by "Apply". "Defaults" replaces
            // them without a warning: no action is queued for a box, so one would fail the test.
            SetFieldTexts(dialog, {"x", "", "999", "7"});
            QTest::mouseClick(Child(dialog, "defaults"), Qt::LeftButton);
            QCOMPARE(FieldTexts(dialog), QStringList({"170", "80", "5", "8"}));
            QTest::keyClick(Child(dialog, "defaults"), Qt::Key_Escape);
        });
        QCOMPARE(dialog.exec(), int(QDialog::Rejected));
        QVERIFY(driver.Finished());
        // "Defaults" stores its values at once, so leaving by Escape does not bring back 11, 22,
        // 33, 44.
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
        ParametersDialog dialog(StartValues);
        ModalDriver driver;
        driver.Then([&](QWidget*) {
            QLineEdit* threshold = Field(dialog, "varianceThreshold");
            threshold->setFocus();
            // Selected so that "7" replaces the 33 rather than being added to it.
            threshold->selectAll();
            QTest::keyClicks(threshold, "7");
            QCOMPARE(threshold->text(), QStringLiteral("7"));
            if (closeBox)
                dialog.close();
            else
                QTest::keyClick(threshold, Qt::Key_Escape);
        });
        QCOMPARE(dialog.exec(), int(QDialog::Rejected));
        QVERIFY(driver.Finished());
        QCOMPARE(HeldValues(dialog), Held({11, 22, 33, 44}));
    }

    // Enter in a field applies; on "Defaults" it presses "Defaults".
    void enterKey()
    {
        ParametersDialog dialog(StartValues);
        ModalDriver driver;
        driver.Then([&](QWidget*) {
            SetFieldTexts(dialog, {"1", "2", "3", "4"});
            Child(dialog, "defaults")->setFocus();
            QTest::keyClick(Child(dialog, "defaults"), Qt::Key_Return);
            QVERIFY(dialog.isVisible());
            QCOMPARE(FieldTexts(dialog), QStringList({"170", "80", "5", "8"}));

            // A 9 in place of the default 8 proves that Enter read the fields: without it the held
            // values would already match after "Defaults".
            Field(dialog, "varianceExtent")->setText("9");
            Field(dialog, "lumaExtent")->setFocus();
            QTest::keyClick(Field(dialog, "lumaExtent"), Qt::Key_Return);
        });
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        QVERIFY(driver.Finished());
        QCOMPARE(HeldValues(dialog), Held({170, 80, 5, 9}));
    }

    // Typing gives digits only; a negative value cannot be typed.
    void typingAcceptsDigitsOnly()
    {
        ParametersDialog dialog(StartValues);
        ModalDriver driver;
        driver.Then([&](QWidget*) {
            QLineEdit* center = Field(dialog, "lumaCenter");
            center->clear();
            // The minus, letter, blank, plus and point are dropped one by one, leaving 1, 2 and 3.
            QTest::keyClicks(center, "-1a2 +3.");
            QCOMPARE(center->text(), QStringLiteral("123"));
            QTest::keyClick(center, Qt::Key_Backspace);
            QCOMPARE(center->text(), QStringLiteral("12"));
            dialog.reject();
        });
        dialog.exec();
        QVERIFY(driver.Finished());
    }

    void tabOrder()
    {
        ParametersDialog dialog(StartValues);
        ModalDriver driver;
        QStringList order;
        driver.Then([&](QWidget*) {
            // Six controls take part, so seven steps show the wrap back to lumaCenter. The name is
            // noted before each Tab, which makes the first entry the field focused on opening.
            for (int i = 0; i < 7; ++i) {
                order << dialog.focusWidget()->objectName();
                QTest::keyClick(dialog.focusWidget(), Qt::Key_Tab);
            }
            dialog.reject();
        });
        dialog.exec();
        QVERIFY(driver.Finished());
        QCOMPARE(order, FieldNames + QStringList({"defaults", "apply", "lumaCenter"}));
    }

    // The texts, and no button drawn as the default one.
    void texts()
    {
        ParametersDialog dialog(StartValues);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Filtering parameters"));
        QCOMPARE(dialog.findChild<QGroupBox*>("luminance")->title(), QStringLiteral("Luminance"));
        QCOMPARE(dialog.findChild<QGroupBox*>("variance")->title(), QStringLiteral("Variance"));
        QStringList labels;
        // The comparison depends on the order in which findChildren() returns the labels, so
        // reordering them in the dialog can change this list.
        for (auto* label : dialog.findChildren<QLabel*>())
            labels << label->text();
        QCOMPARE(labels, QStringList({"Filter center", "Filter extent", "Filter threshold", "Filter extent"}));
        auto* defaults = dialog.findChild<QPushButton*>("defaults");
        auto* apply = dialog.findChild<QPushButton*>("apply");
        QCOMPARE(defaults->text(), QStringLiteral("Defaults"));
        QCOMPARE(apply->text(), QStringLiteral("Apply"));
        ModalDriver driver;
        driver.Then([&](QWidget*) {
            // Checked while the dialog is shown, because QDialog can make an auto-default button
            // the default one on showing; before exec() that would go unseen.
            QVERIFY(!apply->isDefault());
            QVERIFY(!defaults->isDefault());
            dialog.reject();
        });
        dialog.exec();
        QVERIFY(driver.Finished());
    }

    // Each field says what becomes of typed text.
    void fieldsTellWhatIsKept()
    {
        ParametersDialog dialog(StartValues);
        for (const QString& name : FieldNames) {
            const QString tip = Field(dialog, name)->toolTip();
            QVERIFY2(tip.contains("Apply") && tip.contains("Escape") && tip.contains("close box"), qPrintable(tip));
        }
    }
};

// QTEST_MAIN supplies main() with the application object. The .moc include must follow the class,
// because Q_OBJECT sits in a .cpp file.
QTEST_MAIN(ParametersDialogTest)
#include "ParametersDialogTest.moc"
