// Which form of the filter runs: the plain one, step by step as the
// arithmetic reads, or the fused one, which gives the same bytes faster with
// the row loops of one of three levels.
#pragma once

enum class FilterForm {
    Plain,     // the reference: each step a flat loop over the strip, all four working planes
    Portable,  // fused rows in plain C++, for any CPU
    Avx2,      // fused rows with AVX2
    Avx512,    // fused rows with AVX-512 (F, BW, VL and VBMI)
};

inline constexpr FilterForm AllFilterForms[] = {FilterForm::Plain, FilterForm::Portable, FilterForm::Avx2,
                                                FilterForm::Avx512};

// Whether this CPU can run the form.
bool FilterFormSupported(FilterForm form);

// The form a filter takes unless told otherwise: the best the CPU supports,
// or Plain when the environment variable TESSARO_SCALAR is set to 1.
// Decided once, on the first call.
FilterForm ActiveFilterForm();

// "plain", "portable", "avx2", "avx512".
const char* FilterFormName(FilterForm form);
