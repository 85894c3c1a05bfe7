// The measured descreen's row loops in plain C++ (the portable level), and
// the choice of a level's loops.
#include "filter/MeasuredRows.h"

#include "filter/MeasuredRowLoops.h"

namespace measured {

namespace portable {

// Entries fill the fields of Rows by position, so their order must follow the struct's.
// WidenPadded and Luma stand twice because each field's pointer type picks the 8-bit or the 16-bit
// version.
const Rows RowTable = {
    loops::BoxAlong,

    loops::BoxDown,
    loops::BoxesDown<loops::BoxDown>,
    loops::AddRow,
    loops::WidenPadded,
    loops::WidenPadded,
    loops::BoxAlongWidened<loops::BoxAlong>,
    loops::Luma,
    loops::Luma,
    loops::TensorStep,
    loops::LineTests,
    loops::PaperValues<std::uint8_t>,
    loops::PaperValues<std::uint16_t>,
    loops::LumaValues<std::uint8_t>,
    loops::LumaValues<std::uint16_t>,
    loops::PaperBytes<std::uint8_t>,
    loops::PaperBytes<std::uint16_t>,
    loops::LumaBytes<std::uint8_t>,
    loops::LumaBytes<std::uint16_t>,
    loops::MostLeastDown<std::int16_t>,
    loops::FlatAlong,
    loops::MostLeastDown<std::uint8_t>,
    loops::FlatAlongBytes,
    loops::WithinReach,
    loops::PaperWeights,
    loops::WeighBlend<std::uint8_t>,
    loops::WeighBlend<std::uint16_t>,
    loops::GateLines,
};

}  // namespace portable

// The table returned is a constant with static lifetime, so nobody frees it. The processor is not
// checked here: the caller must pass a form it can run, and test for nullptr before calling
// through the result.
const Rows* RowsFor(FilterForm form)
{
    switch (form) {
    case FilterForm::Plain: return nullptr;
    case FilterForm::Portable: return &portable::RowTable;
    case FilterForm::Avx2: return &avx2::RowTable;
    case FilterForm::Avx512: return &avx512::RowTable;
    }
    // Reached only by a value that no case names, which is then treated like Plain.
    return nullptr;
}

}  // namespace measured
