/*
 * Descreens a picture held in memory in two passes. The first hands a ScreenSampler the rows it
 * asks for and gets back an estimate of the screen. The second runs one MeasuredFilter over the
 * picture strip by strip. Measuring has to come first, because the filter takes its settings, from
 * the estimate or the user's period, when it is built.
 */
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
    return options.period ? MeasuredFilterSettings::ForPeriod(*options.period, options.settings)
                          : MeasuredFilterSettings::FromEstimate(estimate, options.settings);
}

template <typename Sample>
std::vector<Sample> FilterInStrips(MeasuredFilter& filter, const std::vector<Sample>& picture, int width, int height,
                                   int channels, int stripRows, bool follow)
{
    const std::size_t rowSamples = static_cast<std::size_t>(width) * channels;
    std::vector<Sample> out(picture.size());
    const int context = filter.ContextRows();
    for (int begin = 0; begin < height; begin += stripRows) {
        const int end = std::min(begin + stripRows, height);
        // The row numbers given to the filter count from first, not from the top of the picture.
        // With height 150, stripRows 64 and context 10, the second strip has begin 64, end 128,
        // first 54 and last 138, so the filter sees 84 rows and writes its rows 10 to 73.
        const int first = std::max(0, begin - context), last = std::min(height, end + context);
        const Sample* rows = picture.data() + first * rowSamples;
        Sample* output = out.data() + begin * rowSamples;
        if (follow && begin > 0)
            filter.FilterNext(rows, last - first, begin - first, end - first, output);
        else
            filter.Filter(rows, last - first, begin - first, end - first, output);
    }
    return out;
}

// The template's body stands in this file alone, so other files can link only against the sample
// types instantiated here.
template std::vector<std::uint8_t> FilterInStrips(MeasuredFilter&, const std::vector<std::uint8_t>&, int, int, int, int,
                                                  bool);
template std::vector<std::uint16_t> FilterInStrips(MeasuredFilter&, const std::vector<std::uint16_t>&, int, int, int,
                                                   int, bool);

LabResult RunMeasuredDescreen(const RgbImage& scan, const LabOptions& options)
{
    LabResult result;
    result.estimate = MeasureScreenOf(scan);
    MeasuredFilter filter(scan.width, 3, LabSettings(result.estimate, options), options.stripRows);
    result.filter = filter.Describe();
    result.image = {scan.width, scan.height,
                    FilterInStrips(filter, scan.samples, scan.width, scan.height, 3, options.stripRows)};
    return result;
}
