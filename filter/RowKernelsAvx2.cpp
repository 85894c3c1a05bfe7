// The fused passes' row loops built for AVX2 (this file's compile flags).
#include "filter/RowKernelLoops.h"
#include "filter/RowKernels.h"

namespace avx2 {

const RowKernels RowKernelTable = {
    loops::GradientAcross<3>, loops::GradientAcross<1>, loops::WeighSmoothed, loops::SumRows,
    loops::WeighAlong<3>,     loops::WeighAlong<1>,     loops::BlendAcross,   loops::BlendAlong,
    loops::TakeRed,           loops::SpreadPixels,
};

}  // namespace avx2
