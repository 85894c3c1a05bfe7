// The filter settings beside the preview, taken as they change: the mode
// (measured or classic); for the measured mode what it found and an
// optional screen period of the user's; for the classic filter "300 dpi",
// "Turbo" and the four parameters of the "Filtering parameters" dialog,
// with its ranges and messages; and "Reset to defaults".
//
// Widgets by objectName: "measured", "classic" (the mode), "screen",
// "ownPeriod", "period", "dpi300", "turbo", "lumaCenter", "lumaExtent",
// "varianceThreshold", "varianceExtent", "problem", "reset".
#pragma once

#include <QWidget>
#include <array>

#include "studio/FilterChoice.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class ParameterField;

class SettingsPanel : public QWidget {
    Q_OBJECT

public:
    explicit SettingsPanel(QWidget* parent = nullptr);

    // Shows settings, which are taken; no signal.
    void SetSettings(const StudioSettings& settings);
    // What is in effect: every field's last value taken.
    const StudioSettings& Settings() const { return settings_; }
    // The measured mode's finding, or what is going on meanwhile.
    void SetScreenText(const QString& text);

    // Brings back the defaults, as the button does.
    void ResetToDefaults();

signals:
    void SettingsChanged(const StudioSettings& settings);

private:
    void Take();
    void ShowProblem();
    void EnableForMode();

    StudioSettings settings_;
    QRadioButton* measured_;
    QRadioButton* classic_;
    QGroupBox* measuredGroup_;
    QGroupBox* classicGroup_;
    QLabel* screen_;
    QCheckBox* ownPeriod_;
    QLineEdit* period_;
    QCheckBox* dpi300_;
    QCheckBox* turbo_;
    std::array<ParameterField*, 4> fields_;
    QLabel* problem_;
    double periodValue_ = 4.0;
};
