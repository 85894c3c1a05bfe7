// Tessaro Studio's redraw: the time from a change of a setting until the
// preview, 1280 x 800 pixels split into before and after, shows every
// visible tile filtered with the new setting, at zooms from fit to 800 %,
// for the classic filter and the measured descreen, on an A4 page at 600
// and at 1200 dpi. Only what is visible is filtered, so the time follows
// the pixels the view covers, not the page. Each run also reports the
// process's peak memory beyond the decoded page, and the floor that the
// filter itself sets: its time over what the filtered side shows, in one
// run on one thread, shared by the tile workers.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

#include "job/UsableCores.h"
#include "studio/PictureLoader.h"
#include "studio/PreviewCanvas.h"
#include "studio/RegionFilter.h"

namespace {

// A4 in pixels at a resolution.
QSize A4(int dpi)
{
    return {static_cast<int>(210 / 25.4 * dpi), static_cast<int>(297 / 25.4 * dpi)};
}

// A page with a 150 lpi screen at 45 degrees over a ramp, with dark blocks:
// written straight into the picture's memory, so the page is held once.
std::shared_ptr<Picture> Page(int dpi)
{
    const QSize size = A4(dpi);
    const PictureShape shape{size.width(), size.height(), 3, 1, true};
    auto picture = std::make_shared<Picture>(shape, PictureSource{"page.bmp", "bmp", static_cast<double>(dpi)});
    const int period = dpi / 150;
    for (std::int64_t y = 0; y < shape.height; ++y) {
        std::uint8_t* row = picture->MutableRow(y);
        for (std::int32_t x = 0; x < shape.width; ++x) {
            // Dots on the diagonals: ink where both phases are near the middle.
            const int u = static_cast<int>((x + y) % period), v = static_cast<int>((x - y + 4 * period) % period);
            const bool ink = std::abs(2 * u - period) + std::abs(2 * v - period) < period;
            const int tone = 60 + static_cast<int>(150 * x / shape.width);
            int value = ink ? tone - 50 : tone + 40;
            if ((x / 400 + y / 300) % 7 == 0)
                value = 15;
            for (int c = 0; c < 3; ++c)
                row[3 * x + c] = static_cast<std::uint8_t>(std::clamp(value + 8 * c, 0, 255));
        }
    }
    picture->Publish(shape.height);
    return picture;
}

// The page of the last dpi asked for, and its overview and screen: one at a time.
struct Held {
    int dpi = 0;
    std::shared_ptr<Picture> picture;
    std::shared_ptr<Overview> overview;
    ScreenEstimate estimate;
};

Held& PageAt(int dpi)
{
    static Held held;
    if (held.dpi != dpi) {
        held = {};
        held.dpi = dpi;
        held.picture = Page(dpi);
        held.overview = std::make_shared<Overview>(held.picture->Shape());
        const std::int64_t rows = held.picture->Shape().height;
        for (std::int64_t y = 0; y < rows; y += 64)
            held.overview->AddRows(y, static_cast<int>(std::min<std::int64_t>(64, rows - y)), held.picture->Row(y));
        held.overview->Flush();
        held.estimate = MeasurePicture(*held.picture);
    }
    return held;
}

// The process's peak memory from now on (Linux): each case reports its own.
void ResetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

double PeakMegabytes()
{
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word)
        if (word == "VmHWM:") {
            double kilobytes = 0;
            status >> kilobytes;
            return kilobytes / 1024;
        }
    return 0;
}

// Runs the event loop until the preview shows the whole view for its
// settings, sleeping between events as the program's own loop does (the
// variant with a time limit returns at once when nothing is pending, and
// spinning on it would take a core from the tile workers).
void WaitForPreview(const PreviewCanvas& canvas)
{
    while (!canvas.PreviewComplete())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// The filter alone over the picture pixels that the filtered side of the
// split view shows, in one run on one thread, over the preview's workers:
// no drawing of the preview can take less. Milliseconds.
double FilterFloorMs(const PreviewCanvas& canvas, const Held& page, const StudioSettings& settings)
{
    const PictureShape& shape = page.picture->Shape();
    const QPointF from =
        canvas.PicturePointAt(QPoint(static_cast<int>(std::lround(canvas.Split() * canvas.width())), 0));
    const QPointF to = canvas.PicturePointAt(QPoint(canvas.width() - 1, canvas.height() - 1));
    const QRect shown = QRect(QPoint(static_cast<int>(from.x()), static_cast<int>(from.y())),
                              QPoint(static_cast<int>(to.x()), static_cast<int>(to.y())))
                            .intersected(QRect(0, 0, shape.width, shape.height));
    RegionRect rect;
    rect.x = shown.x();
    rect.width = shown.width();
    rect.height = shown.height();
    rect.y = shape.bottomUp ? shape.height - (shown.y() + shown.height()) : shown.y();
    RegionFilter filter(*page.picture, ResolveChoice(settings.Normalized(), page.estimate));
    QElapsedTimer timer;
    timer.start();
    filter.Run(rect, [](std::int64_t, int, const std::uint8_t*, std::size_t) {});
    const int workers = std::min(UsableCores(), 4);  // as the preview's
    return static_cast<double>(timer.nsecsElapsed()) / 1e6 / workers;
}

// range(0): 0 classic, 1 measured; range(1): zoom in percent, 0 for fit;
// range(2): the page's dpi.
void BM_Redraw(benchmark::State& state)
{
    const bool measured = state.range(0) == 1;
    const auto percent = static_cast<double>(state.range(1));
    const Held& page = PageAt(static_cast<int>(state.range(2)));
    ResetPeak();

    PreviewCanvas canvas;
    canvas.resize(1280, 800);
    canvas.show();
    canvas.SetPicture(page.picture, page.overview);
    canvas.SetEstimate(page.estimate);
    if (percent > 0)
        canvas.SetZoom(percent / 100);
    else
        canvas.ZoomToFit();
    canvas.SetCenter(QPointF(page.picture->Shape().width * 0.4, page.picture->Shape().height * 0.6));

    // Each change a setting not shown before, so that no tile comes from the
    // cache: for the measured descreen the screen period given by hand, a
    // thousandth of a pixel or more off the page's own (150 lpi at its dpi).
    StudioSettings settings;
    settings.mode = measured ? FilterMode::Measured : FilterMode::Classic;
    int step = 0;
    const auto next = [&] {
        ++step;
        if (measured)
            settings.screenPeriod = page.dpi / 150.0 + 0.001 * (step % 1000);
        else
            settings.classic.parameters.lumaCenter = 100 + step % 200;
        canvas.SetSettings(settings);
    };
    next();
    WaitForPreview(canvas);

    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        next();
        WaitForPreview(canvas);
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
    }
    state.counters["zoom"] = canvas.Zoom();
    state.counters["peak_over_page_MB"] =
        PeakMegabytes() - static_cast<double>(page.picture->Shape().Bytes()) / (1024 * 1024);
    state.counters["filter_floor_ms"] = FilterFloorMs(canvas, page, settings);
}

void Cases(benchmark::internal::Benchmark* bench)
{
    bench->ArgNames({"measured", "zoom", "dpi"});
    for (const int dpi : {600, 1200})
        for (const int mode : {0, 1})
            for (const int zoom : {0, 25, 50, 100, 200, 400, 800})
                bench->Args({mode, zoom, dpi});
}
BENCHMARK(BM_Redraw)->Apply(Cases)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1);

}  // namespace

int main(int argc, char** argv)
{
    // No display is needed: the preview draws into memory.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
