// The filter object: its tables, and the memory of the form it runs in.
#include "filter/ClassicFilter.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>

#include "filter/FusedPasses.h"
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

ClassicFilter::~ClassicFilter() = default;
ClassicFilter::ClassicFilter(ClassicFilter&&) noexcept = default;
ClassicFilter& ClassicFilter::operator=(ClassicFilter&&) noexcept = default;

void ClassicFilter::FilterStrip(std::uint8_t* strip, int rows, std::uint8_t* output)
{
    if (rows > maxStripRows_)
        throw std::out_of_range("a strip taller than its filter was made for");
    if (fused_)
        fused_->FilterStrip(strip, rows, output);
    else if (turbo_)
        plain::FilterStripTurbo(tables_, *planes_, strip, width_, rows, dpi300_, output);
    else
        plain::FilterStrip(tables_, *planes_, strip, width_, rows, dpi300_, output);
}
