// The measured descreen's row loops one at a time, at every level the CPU
// runs, over rows of an A4 page at 600 dpi (4960 pixels, 3 channels) with
// the boxes and windows the page's 150 lpi screen takes: what each loop
// costs apart from the walk that calls it. Rows stay in the caches here,
// as the rings keep them; items are samples.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "filter/FilterForm.h"
#include "filter/MeasuredRows.h"

namespace {

constexpr int Width = 4960, Channels = 3, Radius = 3, Reach = 3 * Radius, Window = 11;
constexpr measured::Index Stride = static_cast<measured::Index>(Width) * Channels;
constexpr measured::Index Padded = (Width + 2 * Reach) * Channels + measured::RowSlack;

template <typename T>
std::vector<T> Noise(std::size_t count, int low, int high, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> uniform(low, high);
    std::vector<T> values(count);
    for (T& v : values)
        v = static_cast<T>(uniform(random));
    return values;
}

// The level's table, or nullptr (the benchmark skipped) where the CPU lacks it.
const measured::Rows* Level(benchmark::State& state)
{
    const FilterForm form = AllFilterForms[state.range(0)];
    if (form == FilterForm::Plain || !FilterFormSupported(form)) {
        state.SkipWithError((std::string("no row loops of ") + FilterFormName(form) + " here").c_str());
        return nullptr;
    }
    state.SetLabel(FilterFormName(form));
    return measured::RowsFor(form);
}

void Samples(benchmark::State& state, measured::Index perIteration)
{
    state.SetItemsProcessed(state.iterations() * perIteration);
}

// A row of bytes widened, its ends repeated.
void BM_RowsWidenPadded(benchmark::State& state)
{
    const measured::Rows* rows = Level(state);
    if (rows == nullptr)
        return;
    const auto row = Noise<std::uint8_t>(Stride, 0, 255, 1);
    std::vector<std::uint16_t> padded(Padded);
    for (auto _ : state) {
        rows->widenPadded8(row.data(), Width, Channels, Reach, padded.data());
        benchmark::DoNotOptimize(padded.data());
    }
    Samples(state, Stride);
}

// The first box along a row of bytes: from the bytes, or (range(1) 1) the
// row widened first, as for 16-bit samples.
void BM_RowsFirstBoxAlong(benchmark::State& state)
{
    const measured::Rows* rows = Level(state);
    if (rows == nullptr)
        return;
    const auto row = Noise<std::uint8_t>(Stride, 0, 255, 1);
    std::vector<std::uint16_t> padded(Padded), out(Padded);
    std::vector<std::uint32_t> scratch(Padded + Channels);
    const int window = static_cast<int>(state.range(2));
    const float reciprocal = 1.0f / static_cast<float>(window);
    const measured::Index count = (Width + 2 * Reach - (window - 1)) * Channels;
    for (auto _ : state) {
        if (state.range(1) == 0) {
            rows->boxAlongBytes(row.data(), Width, Channels, Reach, window, reciprocal, padded.data(), scratch.data(),
                                out.data());
        } else {
            rows->widenPadded8(row.data(), Width, Channels, Reach, padded.data());
            rows->boxAlong(padded.data(), count, window, Channels, reciprocal, scratch.data(), out.data());
        }
        benchmark::DoNotOptimize(out.data());
    }
    Samples(state, Stride);
}

void BM_RowsBoxAlong(benchmark::State& state)
{
    const measured::Rows* rows = Level(state);
    if (rows == nullptr)
        return;
    const auto in = Noise<std::uint16_t>(Padded, 0, 65535, 2);
    std::vector<std::uint16_t> out(Padded);
    std::vector<std::uint32_t> scratch(Padded + Channels);
    for (auto _ : state) {
        rows->boxAlong(in.data(), Stride, 2 * Radius + 1, Channels, 1.0f / (2 * Radius + 1), scratch.data(),
                       out.data());
        benchmark::DoNotOptimize(out.data());
    }
    Samples(state, Stride);
}

// The three boxes down the columns, one step each.
void BM_RowsBoxesDown(benchmark::State& state)
{
    const measured::Rows* rows = Level(state);
    if (rows == nullptr)
        return;
    const auto enter = Noise<std::uint16_t>(Stride, 0, 65535, 3);
    std::vector<std::vector<std::uint16_t>> leave, out;
    std::vector<std::vector<std::int32_t>> sums;
    for (int k = 0; k < 3; ++k) {
        leave.push_back(Noise<std::uint16_t>(Stride, 0, 65535, 4 + k));
        out.emplace_back(Stride);
        sums.push_back(Noise<std::int32_t>(Stride + 32, 0, 6 * 65535, 7 + k));
    }
    const float reciprocal = 1.0f / (2 * Radius + 1);
    std::int32_t* sumRows[3] = {sums[0].data(), sums[1].data(), sums[2].data()};
    const std::uint16_t* leaveRows[3] = {leave[0].data(), leave[1].data(), leave[2].data()};
    std::uint16_t* outRows[3] = {out[0].data(), out[1].data(), out[2].data()};
    const float reciprocals[3] = {reciprocal, reciprocal, reciprocal};
    for (auto _ : state) {
        rows->boxesDown(sumRows, enter.data(), leaveRows, reciprocals, outRows, Stride);
        benchmark::DoNotOptimize(outRows[2]);
    }
    Samples(state, Stride);
}

// The gradient products of a luminance row in and an older one's out.
void BM_RowsTensorStep(benchmark::State& state)
{
    const measured::Rows* rows = Level(state);
    if (rows == nullptr)
        return;
    std::vector<std::vector<std::int16_t>> luma;
    for (int k = 0; k < 6; ++k)
        luma.push_back(Noise<std::int16_t>(Width + 2, 0, 256, 10 + k));
    const std::int16_t* enter[3] = {luma[0].data() + 1, luma[1].data() + 1, luma[2].data() + 1};
    const std::int16_t* leave[3] = {luma[3].data() + 1, luma[4].data() + 1, luma[5].data() + 1};
    std::vector<std::uint32_t> xx(Width), yy(Width), xy(Width);
    for (auto _ : state) {
        rows->tensorStep(enter, leave, xx.data(), yy.data(), xy.data(), Width);
        benchmark::DoNotOptimize(xy.data());
    }
    Samples(state, Width);
}

// The line tests of a row from column sums.
void BM_RowsLineTests(benchmark::State& state)
{
    const measured::Rows* rows = Level(state);
    if (rows == nullptr)
        return;
    constexpr int h = Window / 2;
    std::vector<std::vector<std::uint32_t>> columns;
    for (int k = 0; k < 3; ++k)
        columns.push_back(Noise<std::uint32_t>(Width + 2 * h + 1 + measured::RowSlack, 0, 40000, 20 + k));
    std::vector<std::uint32_t> scratch(3 * (Width + Window + measured::RowSlack));
    std::vector<std::uint16_t> line(Width);
    measured::LineTest test;
    test.low2 = 0.3f;
    test.scale = 400;
    test.screenLow2 = 0.5f;
    test.screenScale = 500;
    test.cos2 = 0.5f;
    test.sin2x2 = 1.7f;
    for (auto _ : state) {
        rows->lineTests(columns[0].data() + h + 1, columns[1].data() + h + 1, columns[2].data() + h + 1, Width, Window,
                        test, line.data(), nullptr, scratch.data());
        benchmark::DoNotOptimize(line.data());
    }
    Samples(state, Width);
}

// An output row's weights and blend over a smooth low-pass with an edge
// every 200 pixels and paper flags on a tenth of the row, or (range(1) 1)
// over a busy one, whose pixels mostly take some of the scan.
void BM_RowsWeighBlend(benchmark::State& state)
{
    const measured::Rows* rows = Level(state);
    if (rows == nullptr)
        return;
    constexpr int EdgeDistance = 3;
    constexpr measured::Index Margin = EdgeDistance * Channels;
    std::vector<std::vector<std::uint16_t>> low;
    for (int r = 0; r < 3; ++r) {
        const bool busy = state.range(1) == 1;
        std::vector<std::uint16_t> row =
            Noise<std::uint16_t>(Stride + 2 * Margin, busy ? 0 : 30000, busy ? 65535 : 30400, 30 + r);
        for (measured::Index k = 0; k < Stride + 2 * Margin; k += 600)
            std::fill_n(row.begin() + k, std::min<measured::Index>(30, Stride + 2 * Margin - k), 2000);
        low.push_back(std::move(row));
    }
    std::array<std::uint16_t, 256> table{};
    std::array<std::uint16_t, 512> paperTable{};
    for (int i = 0; i < 256; ++i) {
        table[i] = static_cast<std::uint16_t>(std::clamp(2 * (i - 127), 0, 256));
        paperTable[i] = static_cast<std::uint16_t>(std::clamp(8 * (i - 4), 0, 256));
        paperTable[256 + i] = static_cast<std::uint16_t>(std::clamp(4 * (i - 8), 0, 256));
    }
    const auto line = Noise<std::uint16_t>(Width, 0, 0, 40);
    std::vector<measured::BitWord> near(measured::BitWords(Width)), far(near.size());
    for (std::size_t w = 0; w < near.size(); w += 10)
        near[w] = far[w] = ~measured::BitWord{0};
    const auto scan = Noise<std::uint8_t>(Stride, 0, 255, 41);
    std::vector<std::uint16_t> contrast(Stride), weight(Width);
    std::vector<std::uint8_t> out(Stride);
    for (auto _ : state) {
        rows->weighBlend8(low[0].data() + Margin, low[1].data() + Margin, low[2].data() + Margin, Margin, Width,
                          Channels, table.data(), line.data(), paperTable.data(), near.data(), far.data(), scan.data(),
                          contrast.data(), weight.data(), out.data());
        benchmark::DoNotOptimize(out.data());
    }
    Samples(state, Stride);
}

BENCHMARK(BM_RowsWidenPadded)->DenseRange(1, 3)->ArgName("form");
BENCHMARK(BM_RowsFirstBoxAlong)->ArgsProduct({{1, 2, 3}, {0, 1}, {7, 11, 15}})->ArgNames({"form", "widened", "window"});
BENCHMARK(BM_RowsBoxAlong)->DenseRange(1, 3)->ArgName("form");
BENCHMARK(BM_RowsBoxesDown)->DenseRange(1, 3)->ArgName("form");
BENCHMARK(BM_RowsTensorStep)->DenseRange(1, 3)->ArgName("form");
BENCHMARK(BM_RowsLineTests)->DenseRange(1, 3)->ArgName("form");
BENCHMARK(BM_RowsWeighBlend)->ArgsProduct({{1, 2, 3}, {0, 1}})->ArgNames({"form", "busy"});

}  // namespace
