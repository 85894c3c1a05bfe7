// The settings panel.
#include "studio/SettingsPanel.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <algorithm>

#include "filter/MeasuredFilter.h"
#include "studio/ParameterField.h"

namespace {

// The parameter table of the README, in a user's words.
struct FieldText {
    const char* objectName;
    // Label and tip are only marked for translation in the table; the constructor passes them to
    // tr() when it builds the widgets.
    const char* label;
    const char* tip;
    // A pointer to member, so one table row serves to read the default, to show a setting in
    // SetSettings and to store it in Take.
    std::int32_t FilterParameters::*value;
    ParameterRange range;
};
// The order matters: entry k belongs to fields_[k], and the constructor puts the first two under
// Luminance and the last two under Variance. An entry added here needs a larger fields_ and a new
// split.
const FieldText Fields[] = {
    {"lumaCenter", QT_TRANSLATE_NOOP("SettingsPanel", "Filter center"),
     QT_TRANSLATE_NOOP("SettingsPanel", "The sample value where smoothing is strongest: lower moves it toward the "
                                        "shadows, higher toward the highlights."),
     &FilterParameters::lumaCenter, LumaParameterRange},
    {"lumaExtent", QT_TRANSLATE_NOOP("SettingsPanel", "Filter extent"),
     QT_TRANSLATE_NOOP("SettingsPanel", "How wide a range of values around the center is smoothed: lower keeps the "
                                        "dots in more tones, higher smooths nearly every tone."),
     &FilterParameters::lumaExtent, LumaParameterRange},
    {"varianceThreshold", QT_TRANSLATE_NOOP("SettingsPanel", "Filter threshold"),
     QT_TRANSLATE_NOOP("SettingsPanel", "How gradually smoothing gives way as local activity rises: lower stops at "
                                        "the faintest pattern, higher smooths even strong dots and softens edges."),
     &FilterParameters::varianceThreshold, VarianceParameterRange},
    {"varianceExtent", QT_TRANSLATE_NOOP("SettingsPanel", "Filter extent"),
     QT_TRANSLATE_NOOP("SettingsPanel", "The activity, in thresholds, at which smoothing is halved: lower smooths "
                                        "little, higher much more."),
     &FilterParameters::varianceExtent, VarianceParameterRange},
};

// The tail of a field's tooltip, built from the same range and default that the field gets, so the
// two cannot drift apart. A free function has no tr() of its own, hence the class's.
QString RangeText(ParameterRange range, std::int32_t standard)
{
    return SettingsPanel::tr("%1 to %2, default %3; Up and Down step it.")
        .arg(range.lowest)
        .arg(range.highest)
        .arg(standard);
}

// ShowProblem fills in the limits from the constants that the period is checked against.
const QString PeriodProblem = QStringLiteral("Please enter a period between %1 and %2 pixels.");

}  // namespace

// Builds the widgets, connects them to Take, and last shows the default settings. After that, user
// changes run through Take, which rebuilds the settings from the widgets, and settings from
// outside come in through SetSettings.
SettingsPanel::SettingsPanel(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("settings"));

    measured_ = new QRadioButton(tr("&Measured descreen"));
    measured_->setObjectName(QStringLiteral("measured"));
    measured_->setToolTip(tr("Finds the halftone screen in the scan and removes it from the pictures, while text, "
                             "line art and edges keep the scan."));
    classic_ = new QRadioButton(tr("&Classic filter"));
    classic_->setObjectName(QStringLiteral("classic"));
    classic_->setToolTip(tr("Smooths flat mid-to-light areas while edges and dark detail stay sharp: the filter of "
                            "Tessaro and tessaro-cli, with its four parameters."));
    // The group is exclusive, so checking one mode unchecks the other.
    auto* modes = new QButtonGroup(this);
    modes->addButton(measured_);
    modes->addButton(classic_);

    // The measured mode.
    measuredGroup_ = new QGroupBox(tr("Measured descreen"));
    screen_ = new QLabel(tr("measuring…"));
    screen_->setObjectName(QStringLiteral("screen"));
    screen_->setWordWrap(true);
    screen_->setToolTip(tr("The screen found in the picture, which the measured descreen removes."));
    ownPeriod_ = new QCheckBox(tr("My own screen &period:"));
    ownPeriod_->setObjectName(QStringLiteral("ownPeriod"));
    ownPeriod_->setToolTip(tr("Removes a screen of this period, in pixels, instead of the one measured: the "
                              "distance between neighbouring dots along the screen's rows."));
    period_ = new QLineEdit(QString::number(periodValue_));
    period_->setObjectName(QStringLiteral("period"));
    period_->setToolTip(ownPeriod_->toolTip() + u' ' +
                        tr("%1 to %2 pixels.").arg(MinScreenPeriod).arg(MaxScreenPeriod));
    // Lets through digits with at most one dot, which includes an empty box, a lone dot and
    // numbers out of range. Take and ShowProblem therefore check the number again.
    period_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*\\.?[0-9]*")), period_));
    period_->setFixedWidth(period_->fontMetrics().horizontalAdvance(QStringLiteral("00.000")) +
                           2 * period_->fontMetrics().averageCharWidth());
    auto* periodRow = new QHBoxLayout;
    periodRow->addWidget(ownPeriod_);
    periodRow->addWidget(period_);
    periodRow->addWidget(new QLabel(tr("px")));
    periodRow->addStretch();
    auto* measuredLayout = new QVBoxLayout(measuredGroup_);
    measuredLayout->addWidget(screen_);
    measuredLayout->addLayout(periodRow);

    // The classic filter.
    classicGroup_ = new QGroupBox(tr("Classic filter"));
    dpi300_ = new QCheckBox(tr("&300 dpi"));
    dpi300_->setObjectName(QStringLiteral("dpi300"));
    dpi300_->setToolTip(tr("Takes a sample's neighbours at distance 2 instead of 1, for scans at 300 dpi and more."));
    turbo_ = new QCheckBox(tr("&Turbo"));
    turbo_->setObjectName(QStringLiteral("turbo"));
    turbo_->setToolTip(tr("Measures image activity on the red channel only: faster, nearly the same result."));
    auto* switches = new QHBoxLayout;
    switches->addWidget(dpi300_);
    switches->addWidget(turbo_);
    switches->addStretch();
    // Entry k goes to form k / 2: entries 0 and 1 to the first, 2 and 3 to the second.
    QFormLayout* forms[2] = {new QFormLayout, new QFormLayout};
    std::array<QLabel*, 4> labels{};
    for (std::size_t k = 0; k < fields_.size(); ++k) {
        const FieldText& text = Fields[k];
        fields_[k] = new ParameterField(text.range, DefaultFilterParams.*text.value);
        fields_[k]->setObjectName(QLatin1String(text.objectName));
        fields_[k]->setToolTip(tr(text.tip) + u' ' + RangeText(text.range, DefaultFilterParams.*text.value));
        labels[k] = new QLabel(tr(text.label));
        labels[k]->setBuddy(fields_[k]);
        forms[k / 2]->addRow(labels[k], fields_[k]);
        // A value taken goes through Take and may change the settings; a changed problem only
        // refreshes the message.
        connect(fields_[k], &ParameterField::ValueTaken, this, &SettingsPanel::Take);
        connect(fields_[k], &ParameterField::ProblemChanged, this, &SettingsPanel::ShowProblem);
    }
    // One column of fields through both groups, as in the dialog.
    int labelWidth = 0;
    // The two forms are separate layouts that do not share column widths, so the widest label sets
    // the minimum for the others.
    for (QLabel* label : labels)
        labelWidth = std::max(labelWidth, label->sizeHint().width());
    for (QLabel* label : labels)
        label->setMinimumWidth(labelWidth);
    auto* luminance = new QGroupBox(tr("Luminance"));
    luminance->setLayout(forms[0]);
    auto* variance = new QGroupBox(tr("Variance"));
    variance->setLayout(forms[1]);
    problem_ = new QLabel;
    problem_->setObjectName(QStringLiteral("problem"));
    problem_->setWordWrap(true);
    problem_->setStyleSheet(QStringLiteral("color: #c00000"));
    auto* classicLayout = new QVBoxLayout(classicGroup_);
    classicLayout->addLayout(switches);
    classicLayout->addWidget(luminance);
    classicLayout->addWidget(variance);

    auto* reset = new QPushButton(tr("&Reset to defaults"));
    reset->setObjectName(QStringLiteral("reset"));
    reset->setToolTip(tr("The measured descreen with the screen it measures; the classic filter's switches off "
                         "and its parameters at 170, 80, 5 and 8."));

    // Installing the layout makes the panel the parent of the widgets in it, so Qt deletes them
    // with the panel.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(measured_);
    layout->addWidget(classic_);
    layout->addWidget(measuredGroup_);
    layout->addWidget(classicGroup_);
    layout->addWidget(problem_);
    layout->addWidget(reset);
    layout->addStretch();

    for (QCheckBox* box : {ownPeriod_, dpi300_, turbo_})
        connect(box, &QCheckBox::toggled, this, &SettingsPanel::Take);
    // One connection covers both modes, because choosing either button toggles this one.
    connect(measured_, &QRadioButton::toggled, this, &SettingsPanel::Take);
    // textEdited fires for the user's typing but not for setText, so SetSettings can write the box
    // without calling Take.
    connect(period_, &QLineEdit::textEdited, this, &SettingsPanel::Take);
    connect(reset, &QPushButton::clicked, this, &SettingsPanel::ResetToDefaults);
    // Must come last: it writes to the widgets made above, the problem label included.
    SetSettings(settings_);
}

void SettingsPanel::SetSettings(const StudioSettings& settings)
{
    settings_ = settings;
    // Without a period of the user's, the last valid one stays in the box, ready for when the
    // checkbox is ticked.
    if (settings.screenPeriod)
        periodValue_ = *settings.screenPeriod;
    // toggled also fires when code changes a button. Unblocked, the first setChecked would run
    // Take while other widgets still show old values, and would overwrite settings_ with the
    // mixture. The blockers lift when the function returns.
    const QSignalBlocker blockers[] = {QSignalBlocker(measured_), QSignalBlocker(classic_), QSignalBlocker(ownPeriod_),
                                       QSignalBlocker(dpi300_), QSignalBlocker(turbo_)};
    (settings.mode == FilterMode::Measured ? measured_ : classic_)->setChecked(true);
    ownPeriod_->setChecked(settings.screenPeriod.has_value());
    period_->setText(QString::number(periodValue_));
    dpi300_->setChecked(settings.classic.dpi300);
    turbo_->setChecked(settings.classic.turbo);
    for (std::size_t k = 0; k < fields_.size(); ++k)
        fields_[k]->SetValue(settings.classic.parameters.*Fields[k].value);
    // Called directly, since the blocked signals do not reach Take, which otherwise does both.
    ShowProblem();
    EnableForMode();
}

void SettingsPanel::SetScreenText(const QString& text)
{
    screen_->setText(text);
}

// SetSettings is silent, so the signal is sent here, even if the defaults were already in effect.
void SettingsPanel::ResetToDefaults()
{
    SetSettings(StudioSettings{});
    emit SettingsChanged(settings_);
}

// Slot for the inputs' changes: reads the widgets into fresh settings and reports them only if
// they differ from those in effect.
void SettingsPanel::Take()
{
    StudioSettings taken;
    taken.mode = measured_->isChecked() ? FilterMode::Measured : FilterMode::Classic;
    taken.classic.dpi300 = dpi300_->isChecked();
    taken.classic.turbo = turbo_->isChecked();
    for (std::size_t k = 0; k < fields_.size(); ++k)
        taken.classic.parameters.*Fields[k].value = fields_[k]->Value();
    bool number = false;
    const double period = period_->text().toDouble(&number);
    // An unusable entry leaves the last good period in force. If the box held 4.5 and is emptied,
    // periodValue_ stays 4.5, the settings stay equal and no signal goes out, but the message
    // appears.
    if (number && ValidScreenPeriod(period))
        periodValue_ = period;
    if (ownPeriod_->isChecked())
        taken.screenPeriod = periodValue_;
    // Done before the comparison, because the message can change while the settings do not.
    ShowProblem();
    EnableForMode();
    if (taken == settings_)
        return;
    // Stored before the signal, so a receiver that calls Settings() gets the new values.
    settings_ = taken;
    emit SettingsChanged(settings_);
}

// The first field that is not taken says why.
void SettingsPanel::ShowProblem()
{
    QString problem;
    // Only the chosen mode's inputs count; a bad entry under the other mode stays quiet until that
    // mode is chosen.
    if (measured_->isChecked()) {
        bool number = false;
        // The text is read again because periodValue_ holds only valid numbers and could not show
        // the mistake.
        const double period = period_->text().toDouble(&number);
        if (ownPeriod_->isChecked() && !(number && ValidScreenPeriod(period)))
            problem = PeriodProblem.arg(MinScreenPeriod).arg(MaxScreenPeriod);
    } else {
        for (const ParameterField* field : fields_)
            if (problem.isEmpty())
                problem = field->Problem();
    }
    problem_->setText(problem);
    // Hidden when empty, so the label takes no room in the layout.
    problem_->setVisible(!problem.isEmpty());
}

void SettingsPanel::EnableForMode()
{
    const bool measured = measured_->isChecked();
    measuredGroup_->setEnabled(measured);
    classicGroup_->setEnabled(!measured);
    // The period box needs both the measured mode and its own checkbox, so Take and SetSettings
    // call this after either may have changed.
    period_->setEnabled(measured && ownPeriod_->isChecked());
}
