// Throughput of the measured descreen: the screen measurement from its nine
// tiles, one strip at the width of an A4 page at 600 dpi in every form the
// CPU runs, and a whole A4 page at 600 dpi (4960 x 7016, 3 channels) strip by
// strip as the job runs it, in the plain form and the best: a screened ramp,
// and the sample generator's page, whose text on bare paper the paper test
// finds. Samples are 8-bit, 3 per pixel, so samples/s equals bytes/s of
// image data.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <span>
#include <string>
#include <vector>

#include "filter/FilterForm.h"
#include "filter/MeasuredFilter.h"
#include "filter/ScreenMeasure.h"
#include "tools/sample/SampleGenerator.h"
#include "tools/sample/Scene.h"

namespace {

constexpr int PageWidth = 4960, PageHeight = 7016, StripRows = 64;

// A screened-looking picture: a 150 lpi screen at 600 dpi (period 4) over a
// ramp, with dark blocks whose edges the filter keeps.
std::vector<std::uint8_t> ScreenedPicture(int width, int height)
{
    std::vector<std::uint8_t> picture(3 * static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                const double screen =
                    80 * std::cos(std::numbers::pi * (x + c) / 2) * std::cos(std::numbers::pi * y / 2);
                double v = 40 + 170.0 * ((x + y) % 1000) / 1000 + screen;
                if ((x / 200 + y / 150) % 7 == 0)
                    v = 15;
                picture[(static_cast<std::size_t>(y) * width + x) * 3 + c] =
                    static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
            }
    return picture;
}

const std::vector<std::uint8_t>& Page()
{
    static const std::vector<std::uint8_t> page = ScreenedPicture(PageWidth, PageHeight);
    return page;
}

void BM_ScreenMeasure(benchmark::State& state)
{
    const std::vector<std::uint8_t> picture = ScreenedPicture(1200, 1200);
    for (auto _ : state) {
        ScreenSampler sampler(1200, 1200, 3, false);
        for (int y = 0; y < 1200; ++y)
            if (sampler.WantsRow(y))
                sampler.PutRow(y, picture.data() + 3 * static_cast<std::size_t>(y) * 1200);
        benchmark::DoNotOptimize(sampler.Estimate());
    }
}
BENCHMARK(BM_ScreenMeasure)->Unit(benchmark::kMillisecond);

// Skips the benchmark where the CPU lacks the form; true when it runs.
bool Runs(benchmark::State& state, FilterForm form)
{
    if (FilterFormSupported(form))
        return true;
    state.SkipWithError((std::string("this CPU cannot run ") + FilterFormName(form)).c_str());
    return false;
}

// One strip of 64 rows and its context; range(0) is the period in tenths of
// a pixel, range(1) the form.
void BM_MeasuredFilterStrip(benchmark::State& state)
{
    const double period = state.range(0) / 10.0;
    const FilterForm form = AllFilterForms[state.range(1)];
    if (!Runs(state, form))
        return;
    state.SetLabel(FilterFormName(form));
    MeasuredFilter filter(PageWidth, 3, MeasuredFilterSettings::ForPeriod(period), StripRows, form);
    const int rows = StripRows + 2 * filter.ContextRows();
    const std::vector<std::uint8_t> strip = ScreenedPicture(PageWidth, rows);
    std::vector<std::uint8_t> out(3 * static_cast<std::size_t>(PageWidth) * StripRows);
    for (auto _ : state) {
        filter.Filter(strip.data(), rows, filter.ContextRows(), filter.ContextRows() + StripRows, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(out.size()));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(out.size()));
}
BENCHMARK(BM_MeasuredFilterStrip)
    ->ArgsProduct({{40, 92, 185}, {0, 1, 2, 3}})
    ->ArgNames({"period", "form"})
    ->Unit(benchmark::kMillisecond);

// The settings the measurement gives a sample A4 page at 600 dpi with
// 150 lpi screens of four inks: period 4, the rosette's moiré at 7.7 pixels.
MeasuredFilterSettings SamplePageSettings()
{
    MeasuredFilterSettings settings = MeasuredFilterSettings::ForPeriod(4.0);
    settings.strength = 15.2;
    settings.angles = 3;
    settings.moirePeriod = 7.7;
    return settings;
}

// A whole A4 page at 600 dpi with a 150 lpi screen strip by strip, in the
// plain form (range(0) 0) or the one this process chose (1), in strips of
// range(1) rows.
void BM_MeasuredFilterA4Page(benchmark::State& state)
{
    const std::vector<std::uint8_t>& page = Page();
    const FilterForm form = state.range(0) == 0 ? FilterForm::Plain : ActiveFilterForm();
    const auto stripRows = static_cast<int>(state.range(1));
    state.SetLabel(FilterFormName(form));
    // The output is taken once: a fresh page's memory would cost more than the filter.
    std::vector<std::uint8_t> out(page.size());
    const std::size_t stride = 3 * static_cast<std::size_t>(PageWidth);
    for (auto _ : state) {
        MeasuredFilter filter(PageWidth, 3, SamplePageSettings(), stripRows, form);
        const int context = filter.ContextRows();
        for (int begin = 0; begin < PageHeight; begin += stripRows) {
            const int end = std::min(begin + stripRows, PageHeight);
            const int first = std::max(0, begin - context), last = std::min(PageHeight, end + context);
            filter.Filter(page.data() + first * stride, last - first, begin - first, end - first,
                          out.data() + begin * stride);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(page.size()));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(page.size()));
}
BENCHMARK(BM_MeasuredFilterA4Page)
    ->Args({0, 64})
    ->Args({1, 64})
    ->Args({1, 128})
    ->Args({1, 256})
    ->ArgNames({"best", "strip"})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

// The sample generator's A4 page at 600 dpi, rows as a BMP stores them
// (bottom up), made once: a few seconds.
struct SamplePage {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rows;
};

class RowCollector final : public RowSink {
public:
    explicit RowCollector(std::vector<std::uint8_t>& rows) : rows_(rows) {}
    void Put(std::span<const std::uint8_t> bgr) override { rows_.insert(rows_.end(), bgr.begin(), bgr.end()); }

private:
    std::vector<std::uint8_t>& rows_;
};

const SamplePage& GeneratedPage()
{
    static const SamplePage page = [] {
        SamplePage made;
        SampleSettings settings;
        settings.raster = Raster::FromMm(209.97, 297, 600);
        made.width = settings.raster.width;
        made.height = settings.raster.height;
        RowCollector scan(made.rows);
        GenerateSample(settings, Scene(settings.raster, settings.seed), nullptr, scan);
        return made;
    }();
    return page;
}

// The generated page strip by strip as tessaro-cli --auto filters its BMP:
// the measured settings, rows bottom up, strips of 128 rows; range(0) is
// the form.
void BM_MeasuredFilterSamplePage(benchmark::State& state)
{
    const FilterForm form = AllFilterForms[state.range(0)];
    if (!Runs(state, form))
        return;
    state.SetLabel(FilterFormName(form));
    const SamplePage& page = GeneratedPage();
    const std::size_t stride = 3 * static_cast<std::size_t>(page.width);
    ScreenSampler sampler(page.width, page.height, 3, true);
    for (int y = 0; y < page.height; ++y)
        if (sampler.WantsRow(y))
            sampler.PutRow(y, page.rows.data() + y * stride);
    MeasuredFilterSettings settings = MeasuredFilterSettings::FromEstimate(sampler.Estimate());
    settings.rowsBottomUp = true;
    constexpr int StripRows = 128;
    std::vector<std::uint8_t> out(page.rows.size());
    for (auto _ : state) {
        MeasuredFilter filter(page.width, 3, settings, StripRows, form);
        const int context = filter.ContextRows();
        for (int begin = 0; begin < page.height; begin += StripRows) {
            const int end = std::min(begin + StripRows, page.height);
            const int first = std::max(0, begin - context), last = std::min(page.height, end + context);
            filter.Filter(page.rows.data() + first * stride, last - first, begin - first, end - first,
                          out.data() + begin * stride);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(page.rows.size()));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(page.rows.size()));
}
BENCHMARK(BM_MeasuredFilterSamplePage)->DenseRange(0, 3)->ArgName("form")->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
