// Picks the filter form once per process from the CPU and the environment.
#include "filter/FilterForm.h"

#include <cstdlib>
#include <cstring>

namespace {

// Asks for Avx512 before Avx2 because a CPU may pass both tests; Portable needs no test and ends
// the chain.
FilterForm BestSupportedForm()
{
    if (FilterFormSupported(FilterForm::Avx512))
        return FilterForm::Avx512;
    if (FilterFormSupported(FilterForm::Avx2))
        return FilterForm::Avx2;
    return FilterForm::Portable;
}

bool ScalarForced()
{
    const char* value = std::getenv("TESSARO_SCALAR");
    // An unset variable gives null, which must not reach strcmp. The text must be exactly 1: "01"
    // or "true" leaves the choice to the CPU tests.
    return value != nullptr && std::strcmp(value, "1") == 0;
}

}  // namespace

bool FilterFormSupported(FilterForm form)
{
    // Also right when asked before the runtime's own start-up code has run.
    __builtin_cpu_init();
    switch (form) {
    case FilterForm::Plain:
    case FilterForm::Portable: return true;
    case FilterForm::Avx2: return __builtin_cpu_supports("avx2");
    case FilterForm::Avx512:
        // All four must be present: a CPU with avx512f but without avx512vbmi is refused here and
        // gets Avx2 or Portable.
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
               __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi");
    }
    return false;
}

FilterForm ActiveFilterForm()
{
    // The static is initialised once even if several threads make the first call together.
    static const FilterForm form = ScalarForced() ? FilterForm::Plain : BestSupportedForm();
    return form;
}

const char* FilterFormName(FilterForm form)
{
    switch (form) {
    case FilterForm::Plain: return "plain";
    case FilterForm::Portable: return "portable";
    case FilterForm::Avx2: return "avx2";
    case FilterForm::Avx512: return "avx512";
    }
    return "?";
}
