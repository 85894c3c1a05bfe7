// Reading and writing what the studio remembers.
#include "studio/StoredState.h"

#include <QSettings>
#include <memory>

#include "filter/MeasuredFilter.h"

namespace {

// Opens the same per-user INI file for Load and Save. Each call makes a new object, whose
// destruction writes pending changes, so Save needs no explicit sync.
std::unique_ptr<QSettings> Store()
{
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Tessaro"),
                                       QStringLiteral("Studio"));
}

// A missing key or text that is no number leaves ok false. A number outside the range is replaced
// by the default, not moved to the nearest limit.
std::int32_t Parameter(const QSettings& store, const char* key, std::int32_t standard, ParameterRange range)
{
    bool ok = false;
    const int value = store.value(QLatin1String(key)).toInt(&ok);
    return ok && range.Contains(value) ? value : standard;
}

}  // namespace

// A missing or hand-edited file does not make loading fail: numbers are checked one by one and an
// unusable one falls back alone, leaving its neighbours as stored.
StoredState StoredState::Load()
{
    const std::unique_ptr<QSettings> stored = Store();
    const QSettings& store = *stored;
    StoredState state;
    StudioSettings& s = state.settings;
    // Only the exact text "classic" selects that mode; a missing key or other text means measured.
    s.mode = store.value(QStringLiteral("filter/mode")).toString() == QStringLiteral("classic") ? FilterMode::Classic
                                                                                                : FilterMode::Measured;
    s.classic.dpi300 = store.value(QStringLiteral("classic/dpi300"), false).toBool();
    s.classic.turbo = store.value(QStringLiteral("classic/turbo"), false).toBool();
    FilterParameters& p = s.classic.parameters;
    p.lumaCenter = Parameter(store, "classic/lumaCenter", DefaultFilterParams.lumaCenter, LumaParameterRange);
    p.lumaExtent = Parameter(store, "classic/lumaExtent", DefaultFilterParams.lumaExtent, LumaParameterRange);
    p.varianceThreshold =
        Parameter(store, "classic/varianceThreshold", DefaultFilterParams.varianceThreshold, VarianceParameterRange);
    p.varianceExtent =
        Parameter(store, "classic/varianceExtent", DefaultFilterParams.varianceExtent, VarianceParameterRange);
    bool ok = false;
    const double period = store.value(QStringLiteral("measured/screenPeriod")).toDouble(&ok);
    // With no key, or a period out of range, screenPeriod is left as StudioSettings sets it up.
    if (ok && ValidScreenPeriod(period))
        s.screenPeriod = period;

    state.openFolder = store.value(QStringLiteral("folders/open")).toString();
    state.batchInput = store.value(QStringLiteral("folders/batchInput")).toString();
    state.batchOutput = store.value(QStringLiteral("folders/batchOutput")).toString();
    const QString zoom = store.value(QStringLiteral("view/zoom"), QStringLiteral("fit")).toString();
    const double zoomValue = zoom.toDouble(&ok);
    // Written as a negated test so that whatever is not a usable zoom means fit: the word "fit"
    // fails to parse, "0" fails the comparison, and so does a stored NaN. The zoom is then set to
    // 1.
    state.fit = !(ok && zoomValue > 0 && zoomValue <= MaxZoom);
    state.zoom = state.fit ? 1 : zoomValue;
    const QString layout = store.value(QStringLiteral("view/layout")).toString();
    // Split is the fallback for a missing or unknown layout name.
    state.layout = layout == QStringLiteral("sideBySide") ? CompareLayout::SideBySide
                   : layout == QStringLiteral("single")   ? CompareLayout::Single
                                                          : CompareLayout::Split;
    const double split = store.value(QStringLiteral("view/split"), 0.5).toDouble(&ok);
    // A split outside 0 to 1 goes back to the middle.
    state.split = ok && split >= 0 && split <= 1 ? split : 0.5;
    state.geometry = store.value(QStringLiteral("window/geometry")).toByteArray();
    return state;
}

// Writes the keys and words that Load looks for, so a change to either has to be made in both.
void StoredState::Save() const
{
    const std::unique_ptr<QSettings> stored = Store();
    QSettings& store = *stored;
    const FilterParameters& p = settings.classic.parameters;
    store.setValue(QStringLiteral("filter/mode"),
                   settings.mode == FilterMode::Classic ? QStringLiteral("classic") : QStringLiteral("measured"));
    store.setValue(QStringLiteral("classic/dpi300"), settings.classic.dpi300);
    store.setValue(QStringLiteral("classic/turbo"), settings.classic.turbo);
    store.setValue(QStringLiteral("classic/lumaCenter"), p.lumaCenter);
    store.setValue(QStringLiteral("classic/lumaExtent"), p.lumaExtent);
    store.setValue(QStringLiteral("classic/varianceThreshold"), p.varianceThreshold);
    store.setValue(QStringLiteral("classic/varianceExtent"), p.varianceExtent);
    // Without a period the key is removed; merely skipping the write would let an earlier period
    // return at the next Load.
    if (settings.screenPeriod)
        store.setValue(QStringLiteral("measured/screenPeriod"), *settings.screenPeriod);
    else
        store.remove(QStringLiteral("measured/screenPeriod"));
    store.setValue(QStringLiteral("folders/open"), openFolder);
    store.setValue(QStringLiteral("folders/batchInput"), batchInput);
    store.setValue(QStringLiteral("folders/batchOutput"), batchOutput);
    // Seventeen significant digits bring a double back exactly. While fit is on, the word replaces
    // the number, so the zoom value itself is not kept.
    store.setValue(QStringLiteral("view/zoom"), fit ? QStringLiteral("fit") : QString::number(zoom, 'g', 17));
    store.setValue(QStringLiteral("view/layout"), layout == CompareLayout::SideBySide ? QStringLiteral("sideBySide")
                                                  : layout == CompareLayout::Single   ? QStringLiteral("single")
                                                                                      : QStringLiteral("split"));
    store.setValue(QStringLiteral("view/split"), split);
    store.setValue(QStringLiteral("window/geometry"), geometry);
}
