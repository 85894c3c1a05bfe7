// Throughput of both passes in every filter form the CPU runs, and of the
// plain form's eight kernels, on a full strip of random samples (68 rows;
// widths of an A4 page at 300 and 600 dpi, and one, two and eight pixels,
// where the cost of each row is all there is). plain is the reference, the others the fused form at
// its three levels. Samples are the strip's bytes: 3 per pixel, so samples/s
// equals bytes/s of image data handled.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "filter/ClassicFilter.h"
#include "filter/Kernels.h"
#include "filter/WorkingPlanes.h"

namespace {

constexpr int StripRows = 68;
const int PassWidths[] = {1, 2, 8, 2480, 4960};
const int KernelWidths[] = {2480, 4960};

std::vector<std::uint8_t> RandomSamples(int width)
{
    std::vector<std::uint8_t> samples(3 * static_cast<std::size_t>(width) * StripRows);
    std::mt19937 random(static_cast<std::uint32_t>(width));
    for (auto& sample : samples)
        sample = static_cast<std::uint8_t>(random());
    return samples;
}

void Count(benchmark::State& state, std::size_t samplesPerIteration)
{
    const auto samples = static_cast<std::int64_t>(samplesPerIteration) * static_cast<std::int64_t>(state.iterations());
    state.SetItemsProcessed(samples);
    state.SetBytesProcessed(samples);
    state.counters["samples/s"] = benchmark::Counter(static_cast<double>(samples), benchmark::Counter::kIsRate);
}

// A pass rewrites the strip in place; its cost does not depend on the values,
// so each iteration just filters what the last one left.
void RunPass(benchmark::State& state, FilterForm form, bool turbo, bool dpi300)
{
    if (!FilterFormSupported(form)) {
        state.SkipWithError((std::string("this CPU cannot run ") + FilterFormName(form)).c_str());
        return;
    }
    const int width = static_cast<int>(state.range(0));
    std::vector<std::uint8_t> strip = RandomSamples(width);
    std::vector<std::uint8_t> output(strip.size());
    FilterSettings settings;
    settings.turbo = turbo;
    settings.dpi300 = dpi300;
    ClassicFilter filter(settings, width, StripRows + 1, form);
    for (auto _ : state) {
        filter.FilterStrip(strip.data(), StripRows, output.data());
        benchmark::ClobberMemory();
    }
    Count(state, strip.size());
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

void RunKernel(benchmark::State& state, Kernel kernel, int dpi300)
{
    const int W = static_cast<int>(state.range(0));
    const std::vector<std::uint8_t> strip = RandomSamples(W);
    WorkingPlanes planes(strip.size());
    // Gradients to smooth, as a pass would leave them.
    std::mt19937 random(7);
    for (std::size_t i = 0; i < strip.size(); ++i)
        planes.Edge()[i] = static_cast<std::int32_t>(random() % 766);
    const std::uint8_t* S = strip.data();
    for (auto _ : state) {
        switch (kernel) {
        case Kernel::AverageVertical: plain::AverageVertical(S, W, StripRows, 3, dpi300, planes.Average()); break;
        case Kernel::AverageHorizontal: plain::AverageHorizontal(S, W, StripRows, 3, dpi300, planes.Average()); break;
        case Kernel::GradientVertical: plain::GradientVertical(S, W, StripRows, 3, planes.Edge()); break;
        case Kernel::GradientHorizontal: plain::GradientHorizontal(S, W, StripRows, 3, planes.Edge()); break;
        case Kernel::GradientVerticalTurbo: plain::GradientVerticalTurbo(S, W, StripRows, 3, planes.Activity()); break;
        case Kernel::GradientHorizontalTurbo:
            plain::GradientHorizontalTurbo(S, W, StripRows, 3, planes.Activity());
            break;
        case Kernel::SmoothVertical: plain::SmoothVertical(planes.Edge(), W, StripRows, 3, planes.Activity()); break;
        case Kernel::SmoothHorizontal:
            plain::SmoothHorizontal(planes.Edge(), W, StripRows, 3, planes.Activity());
            break;
        }
        benchmark::ClobberMemory();
    }
    Count(state, strip.size());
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

template <std::size_t N>
void AddWidths(benchmark::internal::Benchmark* b, const int (&widths)[N])
{
    for (const int width : widths)
        b->Arg(width);
    b->Unit(benchmark::kMicrosecond);
}

const int RegisterAll = [] {
    for (const FilterForm form : AllFilterForms)
        for (const bool dpi300 : {false, true})
            for (const bool turbo : {false, true}) {
                const std::string name = std::string(turbo ? "FilterStripTurbo/" : "FilterStrip/") +
                                         FilterFormName(form) + (dpi300 ? "/D2" : "/D1");
                AddWidths(benchmark::RegisterBenchmark(
                              name.c_str(), [=](benchmark::State& state) { RunPass(state, form, turbo, dpi300); }),
                          PassWidths);
            }
    for (const NamedKernel& k : Kernels)
        for (const int dpi300 : {0, 1}) {
            if (dpi300 && !k.usesDistance)
                continue;
            const std::string distance = k.usesDistance ? (dpi300 ? "/D2" : "/D1") : "";
            AddWidths(
                benchmark::RegisterBenchmark((std::string(k.name) + "/plain" + distance).c_str(),
                                             [=](benchmark::State& state) { RunKernel(state, k.kernel, dpi300); }),
                KernelWidths);
        }
    return 0;
}();

}  // namespace

BENCHMARK_MAIN();
