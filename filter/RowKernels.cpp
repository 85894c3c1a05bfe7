// The fused passes' row loops in plain C++ (the portable level), the tables
// they look up, and the choice of a level's loops.
#include "filter/RowKernels.h"

#include "filter/RowKernelLoops.h"

RowTables::RowTables(const WeightTables& tables) : bytes(tables)
{
    for (int j = 0; j < VarianceTableSize; ++j)
        varianceWide[j] = tables.variance[j];
    varianceSettled = VarianceTableSize - 1;
    while (varianceSettled > 0 && tables.variance[varianceSettled - 1] == tables.variance[VarianceTableSize - 1])
        --varianceSettled;
}

namespace portable {

const RowKernels RowKernelTable = {
    loops::GradientAcross<3>, loops::GradientAcross<1>, loops::WeighSmoothed, loops::SumRows, loops::WeighAlong<3>,
    loops::WeighAlong<1>,     loops::BlendAcross,       loops::BlendAlong,    loops::TakeRed, loops::SpreadPixels,
};

}  // namespace portable

const RowKernels* RowKernelsFor(FilterForm form)
{
    switch (form) {
    case FilterForm::Plain: return nullptr;
    case FilterForm::Portable: return &portable::RowKernelTable;
    case FilterForm::Avx2: return &avx2::RowKernelTable;
    case FilterForm::Avx512: return &avx512::RowKernelTable;
    }
    return nullptr;
}
