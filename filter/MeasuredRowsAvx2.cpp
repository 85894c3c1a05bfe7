// The measured descreen's row loops built for Avx2.
#include "filter/MeasuredRowLoops.h"
#include "filter/MeasuredRows.h"

namespace measured::avx2 {

const Rows RowTable = {
    loops::BoxAlong,
    loops::PrefixSums32,

    loops::BoxDown,
    loops::AddRow,
    loops::WidenPadded,
    loops::WidenPadded,
    loops::Luma,
    loops::Luma,
    loops::TensorStep,
    loops::LineWeights,
    loops::EdgeWeights,
    loops::Blend<std::uint8_t>,
    loops::Blend<std::uint16_t>,
};

}  // namespace measured::avx2
