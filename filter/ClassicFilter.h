// The classic descreening filter of one image, as an object: its settings,
// its weight tables and its working memory, so that any number of filters
// run at once, on any threads, each strip after strip.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "filter/FilterForm.h"
#include "filter/FilterParams.h"
#include "filter/WeightTables.h"

class WorkingPlanes;
class FusedPasses;

// The rows of every strip of a walk but its last: 4 carried, 64 new.
inline constexpr int WholeStripRows = 68;

class ClassicFilter {
public:
    // Ready for the strips of one image `width` pixels wide, each strip at
    // most `maxStripRows` rows (carried rows included). The tables are built
    // from settings.parameters once, here; the working memory starts at zero.
    // The form must be one the CPU supports (std::invalid_argument otherwise,
    // and for a negative size); std::bad_alloc when the memory cannot be had.
    ClassicFilter(const FilterSettings& settings, std::int32_t width, int maxStripRows,
                  FilterForm form = ActiveFilterForm());

    // The same with the weight tables given as they are, for weights that no
    // parameters give.
    ClassicFilter(const WeightTables& tables, bool dpi300, bool turbo, std::int32_t width, int maxStripRows,
                  FilterForm form = ActiveFilterForm());

    ~ClassicFilter();
    ClassicFilter(ClassicFilter&&) noexcept;
    ClassicFilter& operator=(ClassicFilter&&) noexcept;

    // One strip of `rows` rows of 3 * width bytes (std::out_of_range past
    // maxStripRows), through the standard pass or, with "Turbo", the turbo
    // pass. Writes output rows 2..rows-3 and nothing else, rewrites strip
    // rows 2..rows-3 with the column direction's result, and reads no row
    // outside 0..rows-1. What one strip leaves behind feeds the next strip
    // at the image's outer columns, so the strips of an image go through in
    // order.
    void FilterStrip(std::uint8_t* strip, int rows, std::uint8_t* output);

    // Strip number `index` of a walk whose strips before it all had
    // WholeStripRows rows: the output FilterStrip gives when those strips
    // went through this filter first, whatever went through it in fact. The
    // strip is only read. What strips carry to the next (the activity
    // weights at the outer columns) follows one rule whatever the picture,
    // so it is known from the index alone: the strips of one image can go
    // through several filters, on several threads, in any order.
    void FilterStripOf(std::int64_t index, const std::uint8_t* strip, int rows, std::uint8_t* output);

    const WeightTables& Tables() const { return tables_; }
    FilterForm Form() const { return form_; }

private:
    void PrepareCarriedWeights();
    std::uint8_t CarriedWeightAfter(std::int64_t strips) const;

    WeightTables tables_;
    bool dpi300_;
    bool turbo_;
    std::int32_t width_;
    int maxStripRows_;
    FilterForm form_;
    std::unique_ptr<WorkingPlanes> planes_;  // the plain form's
    std::vector<std::uint8_t> plainStrip_;   // the plain form's copy of a strip it may not rewrite
    std::unique_ptr<FusedPasses> fused_;     // a fused form's
    // The activity weight carried at an outer column after k whole strips:
    // k < firstRepeat reads carriedWeights_[k]; later ones go round the rest.
    std::vector<std::uint8_t> carriedWeights_;
    std::int64_t firstRepeat_ = 0;
};
