// The filter object: its tables, and the memory of the form it runs in.
#include "filter/ClassicFilter.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>

#include "filter/FusedPasses.h"
#include "filter/PassSteps.h"
#include "filter/PlainPasses.h"
#include "filter/RowKernels.h"
#include "filter/WorkingPlanes.h"

ClassicFilter::ClassicFilter(const FilterSettings& settings, std::int32_t width, int maxStripRows, FilterForm form)
    : ClassicFilter(BuildWeightTables(settings.parameters), settings.dpi300, settings.turbo, width, maxStripRows, form)
{
}

ClassicFilter::ClassicFilter(const WeightTables& tables, bool dpi300, bool turbo, std::int32_t width, int maxStripRows,
                             FilterForm form)
    : tables_(tables), dpi300_(dpi300), turbo_(turbo), width_(width), maxStripRows_(maxStripRows), form_(form)
{
    if (width < 0 || maxStripRows < 0)
        throw std::invalid_argument("a filter's width and strip rows cannot be negative");
    if (!FilterFormSupported(form))
        throw std::invalid_argument(std::string("this CPU cannot run the filter form ") + FilterFormName(form));
    PrepareCarriedWeights();
    const RowKernels* kernels = RowKernelsFor(form);
    if (kernels != nullptr) {
        fused_ = std::make_unique<FusedPasses>(tables_, *kernels, dpi300, turbo, width, maxStripRows);
        return;
    }
    // One element per sample of the tallest strip: 3 * W * rows, at most
    // 3 * 2^62, which a 64-bit size holds; calloc checks the bytes.
    const auto rowSamples = 3 * static_cast<std::size_t>(width);
    const auto rows = static_cast<std::size_t>(maxStripRows);
    if (rows != 0 && rowSamples > SIZE_MAX / rows)
        throw std::bad_alloc();
    planes_ = std::make_unique<WorkingPlanes>(rowSamples * rows);
}

// The weights carried at an outer column strip after strip. Each strip
// weighs what the one before left there twice, once in each direction (the
// plain form's planes keep it between the two steps), starting from the zero
// of fresh planes. They go round among at most 256 values, so the run of
// them repeats from some strip on: it is worked out once, up to there.
void ClassicFilter::PrepareCarriedWeights()
{
    const auto next = [&](std::uint8_t w) {
        return static_cast<std::uint8_t>(pass::ActivityWeight(tables_, pass::ActivityWeight(tables_, w)));
    };
    std::int64_t firstSeen[256];
    std::fill(std::begin(firstSeen), std::end(firstSeen), -1);
    std::uint8_t weight = 0;
    for (std::int64_t k = 0; firstSeen[weight] < 0; ++k) {
        firstSeen[weight] = k;
        carriedWeights_.push_back(weight);
        weight = next(weight);
    }
    firstRepeat_ = firstSeen[weight];
}

std::uint8_t ClassicFilter::CarriedWeightAfter(std::int64_t strips) const
{
    const auto known = static_cast<std::int64_t>(carriedWeights_.size());
    if (strips < known)
        return carriedWeights_[static_cast<std::size_t>(strips)];
    const std::int64_t cycle = known - firstRepeat_;
    return carriedWeights_[static_cast<std::size_t>(firstRepeat_ + (strips - firstRepeat_) % cycle)];
}

ClassicFilter::~ClassicFilter() = default;
ClassicFilter::ClassicFilter(ClassicFilter&&) noexcept = default;
ClassicFilter& ClassicFilter::operator=(ClassicFilter&&) noexcept = default;

void ClassicFilter::FilterStripOf(std::int64_t index, const std::uint8_t* strip, int rows, std::uint8_t* output)
{
    if (rows > maxStripRows_)
        throw std::out_of_range("a strip taller than its filter was made for");
    const std::uint8_t weight = CarriedWeightAfter(index);
    if (fused_) {
        fused_->CarryAsAfterStrips(weight);
        fused_->FilterStrip(strip, nullptr, rows, output);
        return;
    }
    // The plain form keeps the weights in ActivityPlane at the outer pixel
    // columns of rows 2..65, per sample (standard) or per pixel (turbo).
    const std::int64_t W = width_;
    const int values = turbo_ ? 1 : 3;
    for (std::int64_t y = 0; y < maxStripRows_; ++y)
        for (const std::int64_t x : {std::int64_t{0}, W - 1})
            for (int c = 0; c < values && x >= 0; ++c)
                planes_->Activity()[(y * W + x) * values + c] = y >= 2 && y <= WholeStripRows - 3 ? weight : 0;
    const std::size_t bytes = static_cast<std::size_t>(rows) * 3 * static_cast<std::size_t>(width_);
    plainStrip_.assign(strip, strip + bytes);
    FilterStrip(plainStrip_.data(), rows, output);
}

void ClassicFilter::FilterStrip(std::uint8_t* strip, int rows, std::uint8_t* output)
{
    if (rows > maxStripRows_)
        throw std::out_of_range("a strip taller than its filter was made for");
    if (fused_)
        fused_->FilterStrip(strip, strip, rows, output);
    else if (turbo_)
        plain::FilterStripTurbo(tables_, *planes_, strip, width_, rows, dpi300_, output);
    else
        plain::FilterStrip(tables_, *planes_, strip, width_, rows, dpi300_, output);
}
