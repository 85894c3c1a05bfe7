// The fused passes' row loops in plain C++: the portable level.
#include "filter/RowKernels.h"

#include "filter/RowKernelLoops.h"

namespace portable {

const RowKernels RowKernelTable = {
    loops::GradientAcross<3>, loops::GradientAcross<1>, loops::WeighSmoothed, loops::SumRows, loops::WeighAlong<3>,
    loops::WeighAlong<1>,     loops::BlendAcross,       loops::BlendAlong,    loops::TakeRed, loops::SpreadPixels,
};

}  // namespace portable

const RowKernels* RowKernelsFor(FilterLevel level)
{
    switch (level) {
    case FilterLevel::Plain: return nullptr;
    case FilterLevel::Portable: return &portable::RowKernelTable;
    case FilterLevel::Avx2: return &avx2::RowKernelTable;
    case FilterLevel::Avx512: return &avx512::RowKernelTable;
    }
    return nullptr;
}
