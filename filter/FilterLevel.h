// Which implementation of the filter's inner loops runs: the plain scalar
// code, or one of the fused row-by-row paths that give the same bytes faster.
#pragma once

enum class FilterLevel {
    Plain,     // the scalar passes and kernels, step by step as the arithmetic reads
    Portable,  // fused rows in plain C++, for any CPU
    Avx2,      // fused rows with AVX2
    Avx512,    // fused rows with AVX-512 (F, BW, VL and VBMI)
};

inline constexpr FilterLevel AllFilterLevels[] = {FilterLevel::Plain, FilterLevel::Portable, FilterLevel::Avx2,
                                                  FilterLevel::Avx512};

// Whether this CPU can run the level.
bool FilterLevelSupported(FilterLevel level);

// The level every pass and kernel uses: the best the CPU supports, or Plain
// when the environment variable TESSARO_SCALAR is set to 1. Decided once, on
// the first call.
FilterLevel ActiveFilterLevel();

// "plain", "portable", "avx2", "avx512".
const char* FilterLevelName(FilterLevel level);
