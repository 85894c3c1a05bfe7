// The "Filtering parameters" dialog: the four filter parameters in four
// edit fields, checked against their ranges on "Apply" and reset by
// "Defaults". It only holds the values; whoever ran it takes them, however
// it was closed.
#pragma once

#include <cstdint>

#include "filter/FilterParams.h"
#include "ui/platform/TemplateDialog.h"

class CParametersEdit : public TemplateDialog {
    Q_OBJECT

public:
    // Starts with the values given.
    explicit CParametersEdit(const FilterParameters& start, QWidget* parent = nullptr);
    ~CParametersEdit() override;

    void DoDataExchange(DataExchange& dx) override;
    void OnOK() override;
    void OnDefaults();

    std::int32_t m_nLumaCenter;
    std::int32_t m_nLumaExtent;
    std::int32_t m_nVarianceThreshold;
    std::int32_t m_nVarianceExtent;
};
