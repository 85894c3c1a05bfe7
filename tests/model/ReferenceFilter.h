// A plain, step-by-step model of the filter engine of one job: its two weight
// tables, its four working planes and the standard and turbo strip passes.
// It is a test oracle written for clarity, not speed: every step is its own
// loop over the rows, columns and channels it covers, and every access is
// bounds-checked.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "filter/FilterParams.h"

namespace reference {

struct WeightTables {
    std::array<std::uint8_t, 256> luma{};
    std::array<std::uint8_t, 768> variance{};
};

// Both tables from the double-precision formulas, truncated toward zero.
// Throws std::domain_error should an entry ever leave 0..255.
WeightTables BuildWeightTables(const FilterParameters& params);

// The variance weight of a plane element: its quarter rounded down, clamped
// to 0..767, looked up.
int ActivityWeight(const WeightTables& tables, std::int32_t element);

// Sample s pulled toward candidate a under weight w (0..255*255); the
// complement comes from 65535, so blending v with v gives v - 1.
int Blend(int sample, int candidate, int weight);

// The four planes of a job, 32-bit signed elements, zero when the job starts
// and never cleared while it runs.
struct WorkingPlanes {
    std::vector<std::int32_t> luma;
    std::vector<std::int32_t> average;
    std::vector<std::int32_t> edge;
    std::vector<std::int32_t> activity;
};

class ReferenceFilter {
public:
    // planeRows: the most rows a strip of this job can have.
    ReferenceFilter(const FilterParameters& params, int width, int planeRows, bool dpi300, bool turbo);

    // One strip of `rows` rows of 3 * width bytes: rewrites strip rows
    // 2..rows-3 with the column-direction result and writes output rows
    // 2..rows-3 with the final result. Planes carry over to the next call.
    void FilterStrip(std::vector<std::uint8_t>& strip, int rows, std::vector<std::uint8_t>& output);

    const WeightTables& tables() const { return tables_; }
    const WorkingPlanes& planes() const { return planes_; }

private:
    std::size_t SampleIndex(int y, int x, int c) const;
    std::size_t PixelIndex(int y, int x) const;

    void StandardPass(std::vector<std::uint8_t>& strip, int rows, std::vector<std::uint8_t>& output);
    void TurboPass(std::vector<std::uint8_t>& strip, int rows, std::vector<std::uint8_t>& output);

    int width_;
    int distance_;
    bool turbo_;
    WeightTables tables_;
    WorkingPlanes planes_;
};

}  // namespace reference
