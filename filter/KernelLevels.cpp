// The kernels' public names, run at the active filter level; the portable
// level's loops are compiled here, for the baseline instruction set.
#include "filter/Kernels.h"

#include "filter/KernelLoops.h"

namespace portable {
// Copies the function pointers of this file's own copy of the loops, so these entries run code
// built with this file's instruction set.
const KernelTable KernelLoopTable = kernel_loops::Table;
}

namespace {

// The entries are matched to fields by position. Kernels such as the two gradients share a
// signature, so swapping them would still compile and silently run the wrong direction.
const KernelTable PlainTable = {plain::AverageVertical,    plain::AverageHorizontal,     plain::GradientVertical,
                                plain::GradientHorizontal, plain::GradientVerticalTurbo, plain::GradientHorizontalTurbo,
                                plain::SmoothVertical,     plain::SmoothHorizontal};

const KernelTable& Active()
{
    // The level is looked up on the first kernel call and the reference stays bound to that table,
    // so a later change of the active level has no effect here. Initialisation of a local static
    // is thread-safe.
    static const KernelTable& table = KernelsFor(ActiveFilterLevel());
    return table;
}

}  // namespace

// The returned reference stays valid for the whole run, as it names a table at namespace scope.
const KernelTable& KernelsFor(FilterLevel level)
{
    switch (level) {
    case FilterLevel::Plain: return PlainTable;
    case FilterLevel::Portable: return portable::KernelLoopTable;
    case FilterLevel::Avx2: return avx2::KernelLoopTable;
    case FilterLevel::Avx512: return avx512::KernelLoopTable;
    }
    // Reached only when the value matches none of the cases above.
    return PlainTable;
}

void AverageVertical(const std::uint8_t* strip, int W, int R, int B, int dpi300, std::int32_t* out)
{
    Active().averageVertical(strip, W, R, B, dpi300, out);
}

void AverageHorizontal(const std::uint8_t* strip, int W, int R, int B, int dpi300, std::int32_t* out)
{
    Active().averageHorizontal(strip, W, R, B, dpi300, out);
}

void GradientVertical(const std::uint8_t* strip, int W, int R, int B, std::int32_t* out)
{
    Active().gradientVertical(strip, W, R, B, out);
}

void GradientHorizontal(const std::uint8_t* strip, int W, int R, int B, std::int32_t* out)
{
    Active().gradientHorizontal(strip, W, R, B, out);
}

void GradientVerticalTurbo(const std::uint8_t* strip, int W, int R, int B, std::int32_t* out)
{
    Active().gradientVerticalTurbo(strip, W, R, B, out);
}

void GradientHorizontalTurbo(const std::uint8_t* strip, int W, int R, int B, std::int32_t* out)
{
    Active().gradientHorizontalTurbo(strip, W, R, B, out);
}

void SmoothVertical(const std::int32_t* in, int W, int R, int B, std::int32_t* out)
{
    Active().smoothVertical(in, W, R, B, out);
}

void SmoothHorizontal(const std::int32_t* in, int W, int R, int B, std::int32_t* out)
{
    Active().smoothHorizontal(in, W, R, B, out);
}
