#include "tools/descreen/LabRun.h"

#include <algorithm>

#include "filter/ScreenMeasure.h"

ScreenEstimate MeasureScreenOf(const RgbImage& scan)
{
    const std::size_t rowBytes = 3 * static_cast<std::size_t>(scan.width);
    ScreenSampler sampler(scan.width, scan.height, 3, false);
    for (int y = 0; y < scan.height; ++y)
        if (sampler.WantsRow(y))
            sampler.PutRow(y, scan.samples.data() + y * rowBytes);
    return sampler.Estimate();
}

MeasuredFilterSettings LabSettings(const ScreenEstimate& estimate, const LabOptions& options)
{
    const MeasuredFilterSettings found = options.period ? MeasuredFilterSettings::ForPeriod(*options.period)
                                                        : MeasuredFilterSettings::FromEstimate(estimate);
    MeasuredFilterSettings settings = options.settings;
    settings.period = found.period;
    settings.strength = found.strength;
    settings.angles = found.angles;
    return settings;
}

LabResult RunMeasuredDescreen(const RgbImage& scan, const LabOptions& options)
{
    LabResult result;
    const std::size_t rowBytes = 3 * static_cast<std::size_t>(scan.width);
    result.estimate = MeasureScreenOf(scan);
    MeasuredFilter filter(scan.width, 3, LabSettings(result.estimate, options), options.stripRows);
    result.filter = filter.Describe();
    result.image = {scan.width, scan.height, std::vector<std::uint8_t>(scan.samples.size())};
    const int context = filter.ContextRows();
    for (int begin = 0; begin < scan.height; begin += options.stripRows) {
        const int end = std::min(begin + options.stripRows, scan.height);
        const int first = std::max(0, begin - context), last = std::min(scan.height, end + context);
        filter.Filter(scan.samples.data() + first * rowBytes, last - first, begin - first, end - first,
                      result.image.samples.data() + begin * rowBytes);
    }
    return result;
}
