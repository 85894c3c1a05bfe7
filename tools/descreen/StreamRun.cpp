/*
 * Descreens a BMP from file to file while holding no more than a strip of rows and its context.
 * The input is read twice: the screen must be known before the filter can be built, so the first
 * pass samples rows and the second filters them. Rows stay in stored order throughout, and the
 * sampler, filter and writer are each told which way up that is.
 */
#include "tools/descreen/StreamRun.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "bmp/BmpReader.h"
#include "bmp/BmpWriter.h"
#include "filter/ScreenMeasure.h"
#include "tools/measure/ReadRgbImage.h"

namespace {

void ReadRows(BmpReader& reader, std::uint8_t* buffer, int count, const std::string& path)
{
    // A count of zero is normal near the end, when the window already holds the last rows.
    if (count > 0 && reader.ReadRows(buffer, count) != BmpError::None)
        throw std::runtime_error("cannot read " + path);
}

}  // namespace

StreamResult StreamMeasuredDescreen(const std::string& input, const std::string& output, const LabOptions& options)
{
    StreamResult result;
    BmpReader reader;
    const BmpShape opened = OpenRgbBmp(input, reader);
    const int width = opened.width, rows = std::abs(opened.height);
    const std::size_t rowBytes = 3 * static_cast<std::size_t>(width);
    const int strip = options.stripRows;

    // First pass: the tiles.
    ScreenSampler sampler(width, rows, 3, opened.height > 0);
    std::vector<std::uint8_t> buffer(rowBytes * strip);
    for (int y = 0; y < rows; y += strip) {
        const int count = std::min(strip, rows - y);
        ReadRows(reader, buffer.data(), count, input);
        for (int k = 0; k < count; ++k)
            if (sampler.WantsRow(y + k))
                sampler.PutRow(y + k, buffer.data() + k * rowBytes);
    }
    reader.Close();
    result.estimate = sampler.Estimate();

    MeasuredFilterSettings settings = LabSettings(result.estimate, options);
    settings.rowsBottomUp = opened.height > 0;  // the rows go to the filter as stored
    MeasuredFilter filter(width, 3, settings, strip);
    result.filter = filter.Describe();
    const int context = filter.ContextRows();

    // Second pass: a window of rows that slides down the picture, holding
    // each strip with its context.
    OpenRgbBmp(input, reader);
    BmpWriter writer;
    if (writer.Create(width, 24, output, opened.height < 0, {.replace = true, .sync = false}) != BmpError::None)
        throw std::runtime_error("cannot write " + output);
    // Large enough for a full strip with context on both sides, the most one step needs.
    std::vector<std::uint8_t> window(rowBytes * (strip + 2 * context)), out(rowBytes * strip);
    int windowFirst = 0, windowEnd = 0;  // the rows the window holds
    for (int begin = 0; begin < rows; begin += strip) {
        const int end = std::min(begin + strip, rows);
        const int first = std::max(0, begin - context), last = std::min(rows, end + context);
        // Rows the last step read that this one needs again. With 200 rows, strip 64 and context
        // 10, the window first holds rows 0 to 73. The next step needs 54 to 137, so it keeps 20
        // rows and reads 64. The last needs 182 to 199, keeps all 18 and reads none.
        const int kept = std::max(0, windowEnd - first);
        // The kept rows move to the front; memmove, because source and target may overlap.
        std::memmove(window.data(), window.data() + (windowEnd - kept - windowFirst) * rowBytes, kept * rowBytes);
        ReadRows(reader, window.data() + kept * rowBytes, last - first - kept, input);
        windowFirst = first;
        windowEnd = last;
        filter.Filter(window.data(), last - first, begin - first, end - first, out.data());
        if (writer.WriteRows(out.data(), end - begin) != BmpError::None)
            throw std::runtime_error("cannot write " + output);
    }
    reader.Close();
    if (writer.Finish() != BmpError::None)
        throw std::runtime_error("cannot write " + output);
    return result;
}
