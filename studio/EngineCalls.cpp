// The studio's calls into the engine.
#include "studio/EngineCalls.h"

QString WhyEngineCannotFilter(const StudioSettings& settings)
{
    if (settings.mode == FilterMode::Measured)
        return QStringLiteral("Saving runs the classic filter for now: choose \u201cClassic filter\u201d to save.");
    return {};
}

QString WhyEngineCannotWrite(const std::string& format)
{
    if (format != "bmp")
        return QStringLiteral("Saving reads and writes 24-bit BMP files for now; this picture is %1.")
            .arg(QString::fromStdString(format).toUpper());
    return {};
}

bool EngineReads(formats::FileFormat format)
{
    return format == formats::FileFormat::Bmp;
}

BatchOptions EngineOptions(const StudioSettings& settings, bool replace, int jobs)
{
    BatchOptions options;
    options.settings = settings.classic;
    options.jobs = jobs;
    options.replace = replace;
    options.sync = true;
    return options;
}

BatchSummary RunEngine(const std::vector<BatchItem>& items, const BatchOptions& options, BatchObserver& observer)
{
    return RunBatch(items, options, observer);
}
