// Dialog data exchange.
#include "ui/platform/DataExchange.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QProgressBar>

#include "ui/platform/ProgressControl.h"
#include "ui/platform/TemplateDialog.h"

// Carries one exchange between a dialog's members and controls: each helper looks up its control
// by ID, then copies in the direction m_bSaveAndValidate gives. Fail throws out of the whole
// exchange, so a control must be prepared before its value is validated.
DataExchange::DataExchange(TemplateDialog& dialog, bool saveAndValidate)
    : m_bSaveAndValidate(saveAndValidate), dialog_(dialog)
{
}

QWidget* DataExchange::PrepareControl(int id)
{
    lastControl_ = dialog_.Control(id);
    // Forgets the edit field of an earlier exchange, whose text Fail would otherwise select.
    lastEdit_ = nullptr;
    return lastControl_;
}

QLineEdit* DataExchange::PrepareEditControl(int id)
{
    PrepareControl(id);
    lastEdit_ = qobject_cast<QLineEdit*>(lastControl_);
    return lastEdit_;
}

void DataExchange::Fail()
{
    if (lastControl_)
        lastControl_->setFocus(Qt::OtherFocusReason);
    if (lastEdit_)
        lastEdit_->selectAll();
    throw DataExchangeFailure{};
}

void ExchangeControl(DataExchange& dx, int id, ProgressControl& control)
{
    // Binds in either direction; while the bar lives, later exchanges leave it alone.
    if (!control.Bar())
        control.Attach(qobject_cast<QProgressBar*>(dx.PrepareControl(id)));
}

void ExchangeCheck(DataExchange& dx, int id, int& value)
{
    auto* box = qobject_cast<QCheckBox*>(dx.PrepareControl(id));
    // With no such control, or one of another kind, value stays as it was.
    if (!box)
        return;
    if (dx.m_bSaveAndValidate)
        value = box->isChecked() ? 1 : 0;
    else
        box->setChecked(value != 0);
}
