// Throughput of the eight kernels and the two passes on a full strip of
// random samples (68 rows, widths of an A4 page at 300 and 600 dpi), for each
// filter level: plain is the scalar reference, the others the vector paths.
// Samples are the strip's bytes: 3 per pixel, so samples/s equals bytes/s of
// image data handled.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "filter/FilterLevel.h"
#include "filter/FilterPasses.h"
#include "filter/Kernels.h"
#include "filter/WorkingPlanes.h"

namespace {

constexpr int StripRows = 68;
const int Widths[] = {2480, 4960};

// A strip of random samples and planes sized for it, set up once per width.
class Strip {
public:
    explicit Strip(int width) : width_(width), samples_(3 * static_cast<std::size_t>(width) * StripRows)
    {
        std::mt19937 random(width);
        for (auto& sample : samples_)
            sample = static_cast<std::uint8_t>(random());
        output_.resize(samples_.size());
        FreeFilter();
        if (!InitFilter(3 * static_cast<std::size_t>(width) * (StripRows + 1)))
            std::abort();
        // Gradients to smooth, as a pass would leave them.
        for (std::size_t i = 0; i < samples_.size(); ++i)
            EdgePlane[i] = static_cast<std::int32_t>(random() % 766);
    }

    int width() const { return width_; }
    std::uint8_t* samples() { return samples_.data(); }
    std::uint8_t* output() { return output_.data(); }
    std::size_t sampleCount() const { return samples_.size(); }

private:
    int width_;
    std::vector<std::uint8_t> samples_;
    std::vector<std::uint8_t> output_;
};

Strip& StripOfWidth(int width)
{
    static std::unique_ptr<Strip> strip;
    if (!strip || strip->width() != width)
        strip = std::make_unique<Strip>(width);
    return *strip;
}

void Count(benchmark::State& state, const Strip& strip)
{
    const auto samples = static_cast<std::int64_t>(strip.sampleCount()) * static_cast<std::int64_t>(state.iterations());
    state.SetItemsProcessed(samples);
    state.SetBytesProcessed(samples);
    state.counters["samples/s"] = benchmark::Counter(static_cast<double>(samples), benchmark::Counter::kIsRate);
}

bool Runs(benchmark::State& state, FilterLevel level)
{
    if (FilterLevelSupported(level))
        return true;
    state.SkipWithError((std::string("this CPU cannot run ") + FilterLevelName(level)).c_str());
    return false;
}

enum class Kernel {
    AverageVertical,
    AverageHorizontal,
    GradientVertical,
    GradientHorizontal,
    GradientVerticalTurbo,
    GradientHorizontalTurbo,
    SmoothVertical,
    SmoothHorizontal
};

void RunKernel(benchmark::State& state, Kernel kernel, FilterLevel level, int dpi300)
{
    if (!Runs(state, level))
        return;
    Strip& strip = StripOfWidth(static_cast<int>(state.range(0)));
    const KernelTable& k = KernelsFor(level);
    const int W = strip.width();
    const std::uint8_t* S = strip.samples();
    for (auto _ : state) {
        switch (kernel) {
        case Kernel::AverageVertical: k.averageVertical(S, W, StripRows, 3, dpi300, AveragePlane); break;
        case Kernel::AverageHorizontal: k.averageHorizontal(S, W, StripRows, 3, dpi300, AveragePlane); break;
        case Kernel::GradientVertical: k.gradientVertical(S, W, StripRows, 3, EdgePlane); break;
        case Kernel::GradientHorizontal: k.gradientHorizontal(S, W, StripRows, 3, EdgePlane); break;
        case Kernel::GradientVerticalTurbo: k.gradientVerticalTurbo(S, W, StripRows, 3, ActivityPlane); break;
        case Kernel::GradientHorizontalTurbo: k.gradientHorizontalTurbo(S, W, StripRows, 3, ActivityPlane); break;
        case Kernel::SmoothVertical: k.smoothVertical(EdgePlane, W, StripRows, 3, ActivityPlane); break;
        case Kernel::SmoothHorizontal: k.smoothHorizontal(EdgePlane, W, StripRows, 3, ActivityPlane); break;
        }
        benchmark::ClobberMemory();
    }
    Count(state, strip);
}

// A pass rewrites the strip in place; its cost does not depend on the values,
// so each iteration just filters what the last one left.
void RunPass(benchmark::State& state, bool turbo, FilterLevel level, int dpi300)
{
    if (!Runs(state, level))
        return;
    Strip& strip = StripOfWidth(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        if (turbo)
            FilterStripTurboAtLevel(level, strip.samples(), strip.width(), StripRows, 3, dpi300, strip.output());
        else
            FilterStripAtLevel(level, strip.samples(), strip.width(), StripRows, 3, dpi300, strip.output());
        benchmark::ClobberMemory();
    }
    Count(state, strip);
}

struct NamedKernel {
    const char* name;
    Kernel kernel;
    bool usesDistance;
};

const NamedKernel Kernels[] = {
    {"AverageVertical", Kernel::AverageVertical, true},
    {"AverageHorizontal", Kernel::AverageHorizontal, true},
    {"GradientVertical", Kernel::GradientVertical, false},
    {"GradientHorizontal", Kernel::GradientHorizontal, false},
    {"GradientVerticalTurbo", Kernel::GradientVerticalTurbo, false},
    {"GradientHorizontalTurbo", Kernel::GradientHorizontalTurbo, false},
    {"SmoothVertical", Kernel::SmoothVertical, false},
    {"SmoothHorizontal", Kernel::SmoothHorizontal, false},
};

void AddWidths(benchmark::internal::Benchmark* b)
{
    for (const int width : Widths)
        b->Arg(width);
    b->Unit(benchmark::kMicrosecond);
}

const int RegisterAll = [] {
    for (const FilterLevel level : AllFilterLevels) {
        const std::string levelName = FilterLevelName(level);
        for (const int dpi300 : {0, 1}) {
            const std::string distance = dpi300 ? "/D2" : "/D1";
            for (const bool turbo : {false, true})
                AddWidths(benchmark::RegisterBenchmark(
                    ((turbo ? "FilterStripTurbo/" : "FilterStrip/") + levelName + distance).c_str(),
                    [=](benchmark::State& state) { RunPass(state, turbo, level, dpi300); }));
        }
        for (const NamedKernel& k : Kernels)
            for (const int dpi300 : {0, 1}) {
                if (dpi300 && !k.usesDistance)
                    continue;
                const std::string distance = k.usesDistance ? (dpi300 ? "/D2" : "/D1") : "";
                AddWidths(benchmark::RegisterBenchmark(
                    (std::string(k.name) + "/" + levelName + distance).c_str(),
                    [=](benchmark::State& state) { RunKernel(state, k.kernel, level, dpi300); }));
            }
    }
    return 0;
}();

}  // namespace

BENCHMARK_MAIN();
