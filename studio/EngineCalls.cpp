// The studio's calls into the engine.
#include "studio/EngineCalls.h"

#include <algorithm>

#include "job/UsableCores.h"

// Turns the studio's settings into batch options and into a line of text, and passes a run on to
// the batch engine. RunEngine hands its arguments unchanged to RunBatch and returns that summary.
// EngineOptions and DescribeSettings each branch on the same mode, so a new mode needs a case in
// both.
BatchOptions EngineOptions(const StudioSettings& settings, bool replace)
{
    BatchOptions options;
    options.settings.classic = settings.classic;
    options.settings.mode = settings.mode == FilterMode::Classic ? DescreenMode::Classic : DescreenMode::Measured;
    // No period typed and classic mode both give 0; a period left over from measured mode is not
    // passed on.
    options.settings.screenPeriod = settings.mode == FilterMode::Measured ? settings.screenPeriod.value_or(0) : 0;
    options.jobs = UsableCores();
    options.replace = replace;
    options.sync = true;
    return options;
}

QString DescribeSettings(const StudioSettings& settings)
{
    if (settings.mode == FilterMode::Measured)
        return settings.screenPeriod ? QStringLiteral("With the measured descreen, for a screen period of %1 pixels.")
                                           .arg(*settings.screenPeriod, 0, 'f', 1)
                                     : QStringLiteral("With the measured descreen: each picture's screen is measured.");
    const FilterParameters& p = settings.classic.parameters;
    // The bracket stays open for the optional parts below, as in "(1, 2, 3, 4, 300 dpi, Turbo).".
    QString text = QStringLiteral("With the classic filter (%1, %2, %3, %4")
                       .arg(p.lumaCenter)
                       .arg(p.lumaExtent)
                       .arg(p.varianceThreshold)
                       .arg(p.varianceExtent);
    if (settings.classic.dpi300)
        text += QStringLiteral(", 300 dpi");
    if (settings.classic.turbo)
        text += QStringLiteral(", Turbo");
    return text + QStringLiteral(").");
}

BatchSummary RunEngine(const std::vector<BatchItem>& items, const BatchOptions& options, BatchObserver& observer)
{
    return RunBatch(items, options, observer);
}
