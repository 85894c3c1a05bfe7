// "Filtering parameters" dialog.
#include "ui/ParametersEdit.h"

#include <QLineEdit>

#include "filter/FilterParams.h"
#include "filter/ParameterText.h"
#include "res/Resource.h"
#include "ui/platform/DataExchange.h"
#include "ui/platform/MessageBox.h"

namespace {

// Only this much of a field's text is read.
constexpr int FieldTextLimit = 31;

// The field's text as a signed decimal number, in either direction.
void ExchangeInteger(DataExchange& dx, int id, std::int32_t& value)
{
    QLineEdit* edit = dx.PrepareEditControl(id);
    if (!dx.m_bSaveAndValidate) {
        edit->setText(QString::number(value));
        return;
    }
    const auto parsed = ParseParameterInteger(edit->text().left(FieldTextLimit).toStdString());
    if (!parsed) {
        ShowWarningBox(QString::fromUtf8(NotAnIntegerMessage));
        // Fail must not return here: the assignment after this block dereferences parsed, which is
        // empty in this case.
        dx.Fail();
    }
    // Stored ahead of ValidateRange, so a number out of range stays in the member after the
    // warning.
    value = *parsed;
}

// Checks a value just saved; loading shows any value as it is.
void ValidateRange(DataExchange& dx, std::int32_t value, ParameterRange range)
{
    if (!dx.m_bSaveAndValidate || range.Contains(value))
        return;
    ShowWarningBox(QString::fromStdString(OutOfRangeText(range)));
    dx.Fail();
}

}  // namespace

CParametersEdit::CParametersEdit(const FilterParameters& start, QWidget* parent)
    : TemplateDialog(IDD_PARAMETERS, parent), m_nLumaCenter(start.lumaCenter), m_nLumaExtent(start.lumaExtent),
      m_nVarianceThreshold(start.varianceThreshold), m_nVarianceExtent(start.varianceExtent)
{
    OnClicked(IDC_DEFAULTS, [this] { OnDefaults(); });
}

CParametersEdit::~CParametersEdit() = default;

void CParametersEdit::DoDataExchange(DataExchange& dx)
{
    TemplateDialog::DoDataExchange(dx);
    // Each field is checked right after it is read, so a failure at the second field finds the
    // first already stored. When loading, the checks do nothing and the four members are only
    // written to the fields.
    ExchangeInteger(dx, IDC_LUMA_CENTER, m_nLumaCenter);
    ValidateRange(dx, m_nLumaCenter, LumaParameterRange);
    ExchangeInteger(dx, IDC_LUMA_EXTENT, m_nLumaExtent);
    ValidateRange(dx, m_nLumaExtent, LumaParameterRange);
    ExchangeInteger(dx, IDC_VARIANCE_THRESHOLD, m_nVarianceThreshold);
    ValidateRange(dx, m_nVarianceThreshold, VarianceParameterRange);
    ExchangeInteger(dx, IDC_VARIANCE_EXTENT, m_nVarianceExtent);
    ValidateRange(dx, m_nVarianceExtent, VarianceParameterRange);
}

void CParametersEdit::OnOK()
{
    // Runs the exchange above in the saving direction. The dialog ends only if that succeeds;
    // otherwise it stays open, and the members stored so far keep their new values.
    if (UpdateData(true))
        EndDialog(IDOK);
}

// Whatever was typed is dropped.
void CParametersEdit::OnDefaults()
{
    m_nLumaCenter = DefaultFilterParams.lumaCenter;
    m_nLumaExtent = DefaultFilterParams.lumaExtent;
    m_nVarianceThreshold = DefaultFilterParams.varianceThreshold;
    m_nVarianceExtent = DefaultFilterParams.varianceExtent;
    // Loads the members back into the fields, replacing their text. The dialog stays open, and the
    // defaults remain in the members even if it is then cancelled.
    UpdateData(false);
}
