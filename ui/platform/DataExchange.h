// Dialog data exchange: moving values between a dialog's members and its
// controls, in the load direction (members to controls) or the save
// direction (controls to members, with validation that can stop it).
#pragma once

class QLineEdit;
class QWidget;
class ProgressControl;
class TemplateDialog;

class DataExchange {
public:
    DataExchange(TemplateDialog& dialog, bool saveAndValidate);

    const bool m_bSaveAndValidate;  // true: controls to members

    TemplateDialog& Dialog() const { return dialog_; }

    // The control about to be exchanged; a failure puts the focus on it.
    QWidget* PrepareControl(int id);
    // Likewise for an edit field, whose text a failure also selects.
    QLineEdit* PrepareEditControl(int id);

    // Ends the exchange: the focus goes to the last prepared control (an
    // edit field with its whole text selected) and the members after it are
    // left alone. Whoever failed has already told the user why.
    [[noreturn]] void Fail();

private:
    TemplateDialog& dialog_;
    QWidget* lastControl_ = nullptr;
    QLineEdit* lastEdit_ = nullptr;
};

// Thrown by Fail and caught by TemplateDialog::UpdateData.
struct DataExchangeFailure {};

// Binds the progress bar id to control on the first exchange.
void ExchangeControl(DataExchange& dx, int id, ProgressControl& control);

// A check box and an int flag: 0 unchecked, 1 checked.
void ExchangeCheck(DataExchange& dx, int id, int& value);
